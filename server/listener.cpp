#include "server/listener.h"

#include <sys/socket.h>

namespace kr {

bool bindExclusive(httplib::Server& srv, const std::string& host, int port) {
  srv.set_socket_options([](socket_t sock) {
    int yes = 1;
    // Lets a restarted server take its port back while old connections linger.
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  return srv.bind_to_port(host, port);
}

}  // namespace kr
