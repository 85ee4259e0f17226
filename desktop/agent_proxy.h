// The agent computer's way to the CRM server: the "/api/" calls the offline layer does not
// answer itself are forwarded to the configured main computer or cloud server.
#pragma once

#include <string>

#include "server/http.h"

namespace kr {

// Rebuilds the proxy from `config`: in mode "agent" with a server address it forwards there,
// otherwise there is none. Requires: settingsMu held, or start-up before other tasks.
void applyProxy();
// The proxy's target ("http://host:port", "https://host"), "" when there is none.
// Requires: settingsMu held.
const std::string& proxyTarget();

// Forwards one request to `target` (with the forwarding headers and X-KR-Client "desktop") and
// passes the server's reply on while it arrives; when the server does not answer, the offline
// layer's error reply.
void forwardRequest(const std::string& target, const Request& req, Response& res);

}  // namespace kr
