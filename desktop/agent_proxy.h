// The agent computer's way to the CRM server: every "/api/" call of the window is forwarded
// to the configured main computer or cloud server.
#pragma once

#include <string>

#include <httplib.h>

namespace kr {

// Rebuilds the proxy from `config`: in mode "agent" with a server address it forwards there,
// otherwise there is none. Requires: settingsMu held, or start-up before other tasks.
void applyProxy();
// The proxy's target ("http://host:port", "https://host"), "" when there is none.
// Requires: settingsMu held.
const std::string& proxyTarget();

// Forwards one request to `target` and writes the server's reply; when the server cannot be
// reached, 502 {"error":"offline"}.
void forwardRequest(const std::string& target, const httplib::Request& req, httplib::Response& res);

}  // namespace kr
