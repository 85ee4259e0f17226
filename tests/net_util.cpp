#include "tests/net_util.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstdint>
#include <thread>

namespace kr::test {
namespace {

#ifdef _WIN32
using Socket = SOCKET;
void closeSocket(Socket s) {
  closesocket(s);
}
using AddrLen = int;
// Winsock wants starting once per process before the first socket.
struct WinsockStart {
  WinsockStart() {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
  }
};
Socket openTcp() {
  static WinsockStart started;
  return socket(AF_INET, SOCK_STREAM, 0);
}
#else
using Socket = int;
void closeSocket(Socket s) {
  close(s);
}
using AddrLen = socklen_t;
Socket openTcp() {
  return socket(AF_INET, SOCK_STREAM, 0);
}
#endif

sockaddr_in loopback(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

}  // namespace

int freePort() {
  Socket s = openTcp();
  sockaddr_in a = loopback(0);
  // Binding to port 0 makes the system pick an unused port, which getsockname then writes back
  // into `a`.
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  AddrLen len = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  closeSocket(s);
  return ntohs(a.sin_port);
}

bool waitForPort(int port, double seconds) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    // A socket whose connect failed can't be portably reused, so each try opens a new one.
    Socket s = openTcp();
    sockaddr_in a = loopback(port);
    bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    closeSocket(s);
    if (ok) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

}  // namespace kr::test
