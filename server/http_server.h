// Serving a router with cpp-httplib: worker pool, time-outs and body limits.
#pragma once

#include <httplib.h>

#include "server/router.h"

namespace kr {

// Enough workers for many keep-alive connections: every open page holds several.
inline constexpr size_t kServerWorkers = 128;

// Hands every request of the server to the router. A write time-out of 0 means none.
void mountRouter(httplib::Server& srv, const Router& router, int readTimeoutSec,
                 int writeTimeoutSec);

// "host:port" split for binding; an empty host means every interface. False when malformed.
bool splitHostPort(const std::string& addr, std::string* host, int* port);

}  // namespace kr
