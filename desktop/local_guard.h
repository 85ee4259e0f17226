// Which requests the local launcher answers. Any web page open in the user's own browser can
// send requests to the loopback address too (cross-site requests, DNS rebinding); only the
// app window and the launcher's own page may use the local API.
#pragma once

#include <string_view>

namespace kr {

// True when `host` (the Host header) names 127.0.0.1 or "localhost" with the launcher's
// port, and `origin` (the Origin header, "" when absent) is absent or the launcher's own
// origin, "http://" and that host.
bool localRequestAllowed(std::string_view host, bool hasOrigin, std::string_view origin, int port);

}  // namespace kr
