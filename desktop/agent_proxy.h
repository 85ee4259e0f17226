// The agent computer's way to the CRM server: the "/api/" calls the offline layer does not
// answer itself are forwarded to the configured main computer or cloud server.
#pragma once

#include <string>

#include "core/config.h"
#include "server/http.h"

namespace kr {

// Rebuilds the proxy from `config`: in mode "agent" with a server address it forwards there,
// otherwise there is none.
void applyProxy() REQUIRES(runConfig().mu);
// The proxy's target ("http://host:port", "https://host"), "" when there is none.
const std::string& proxyTarget() REQUIRES(runConfig().mu);

// Forwards one request to `target` (with the forwarding headers and X-KR-Client "desktop") and
// passes the server's reply on while it arrives; when the server does not answer, the offline
// layer's error reply.
void forwardRequest(const std::string& target, const Request& req, Response& res);

}  // namespace kr
