// The main computer's CRM server on port 47816 of every interface.
#pragma once

#include "core/config.h"

namespace kr {

inline constexpr int kServerPort = 47816;

// Loads the store, starts the network clock and serves the public handler; a second call while
// it runs does nothing.
void startServer() REQUIRES(runConfig().mu);
// Closes the server when it runs.
void stopServer() REQUIRES(runConfig().mu);

}  // namespace kr
