#include "server/listener.h"

#include <sys/socket.h>

namespace kr {

bool bindExclusive(httplib::Server& srv, const std::string& host, int port) {
  socket_t listening = INVALID_SOCKET;
  srv.set_socket_options([&listening](socket_t sock) {
    int yes = 1;
    // Lets a restarted server take its port back while old connections linger.
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    listening = sock;
  });
  bool bound = srv.bind_to_port(host, port);
  srv.set_socket_options([](socket_t) {});  // the capture above must not outlive this call
  if (!bound) return false;
  // The library listens with a queue of 5: an office's pages opening many connections at once
  // would see refused handshakes retried a second later. A second listen() widens the queue.
  if (listening != INVALID_SOCKET) ::listen(listening, SOMAXCONN);
  return true;
}

}  // namespace kr
