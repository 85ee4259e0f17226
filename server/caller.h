// Who is calling: the caller's address, loopback and same-computer checks, phone browsers.
#pragma once

#include <string>
#include <string_view>

#include "server/http.h"

namespace kr {

// The connection's address, or the one the tunnel or the cloud's front proxy reports when the
// connection comes from loopback (only those can add such headers). KR_TRUST_HEADER narrows
// that to one header or none: behind a proxy that passes X-Forwarded-For through unchanged,
// every caller could otherwise name any address it likes.
std::string clientIP(const Request& req);
// The connection comes from 127.0.0.0/8 or ::1.
bool isLoopback(const Request& req);
bool isLoopbackAddress(std::string_view host);
// Forwarded by the tunnel or a proxy: carries one of their headers.
bool isForwarded(const Request& req);
// The Host header names this computer's loopback address and the Origin header (`hasOrigin`) is
// absent or "http://" and that same host: not a page of another site and not a rebound DNS
// name. With `port` 0 the address is "127.0.0.1", "localhost" or "[::1]" with any port or none;
// a listener on 127.0.0.1 alone (the launcher) passes its port and takes only the first two,
// with exactly that port.
bool loopbackHostAndOrigin(std::string_view host, bool hasOrigin, std::string_view origin,
                           int port = 0);
bool loopbackHostAndOrigin(const Request& req, int port = 0);
// From loopback, not forwarded, and passing the Host/Origin check: a window on this computer.
// Any web page open in a browser here reaches the loopback address too.
bool isLocal(const Request& req);
// The user agent names a phone or tablet.
bool isMobileUA(std::string_view userAgent);

}  // namespace kr
