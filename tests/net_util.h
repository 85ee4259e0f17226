// Loopback ports for tests, on Linux and on Windows.
#pragma once

namespace kr::test {

// A loopback TCP port that was free a moment ago.
int freePort();
// Waits up to `seconds` until something accepts connections on 127.0.0.1:port.
bool waitForPort(int port, double seconds);

}  // namespace kr::test
