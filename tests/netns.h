// Network namespaces for tests that need the fixed ports 47816/47817 or send UDP broadcasts:
// such a test runs again inside a namespace of its own, where nothing else listens and no
// datagram reaches the real network.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace kr::test {

// Outside: runs the current test again in a fresh network namespace (`unshare -n`), fails this
// run with the inner output when the inner run fails, and returns false. Inside: brings the
// loopback interface up and returns true. Usage: `if (!inOwnNetns()) return;`.
bool inOwnNetns();

// Runs a shell command line; true when it exits with status 0.
bool shell(const std::string& command);

// Runs fn on a thread that has entered the network namespace of process `pid`.
void inNetnsOf(int pid, const std::function<void()>& fn);

// Sends one UDP datagram to ip:port and waits up to `seconds` for one answer; false when none
// came.
bool udpAsk(const std::string& ip, int port, std::string_view datagram, std::string* answer,
            double seconds);

}  // namespace kr::test
