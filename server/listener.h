// Binding HTTP servers so that a taken port is noticed rather than shared.
#pragma once

#include <string>

#include <httplib.h>

namespace kr {

// Binds the server to host:port without SO_REUSEPORT (which would let a second process
// share the port); false when the address is taken or cannot be bound.
bool bindExclusive(httplib::Server& srv, const std::string& host, int port);

}  // namespace kr
