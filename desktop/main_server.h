// The main computer's CRM server on port 47816 of every interface.
#pragma once

namespace kr {

inline constexpr int kServerPort = 47816;

// Loads the store, starts the network clock and serves the public handler; a second call while
// it runs does nothing. Requires: settingsMu held once the desktop runs concurrent tasks.
void startServer();
// Closes the server when it runs.
void stopServer();

}  // namespace kr
