#include "server/http_server.h"

#include <charconv>

#include "server/static_file.h"

namespace kr {

namespace {
// The largest body any route reads (the client import) plus room for its error reply.
constexpr size_t kMaxBody = 64 * 1024 * 1024;
}  // namespace

void mountRouter(httplib::Server& srv, const Router& router, int readTimeoutSec,
                 int writeTimeoutSec) {
  srv.new_task_queue = [] { return new httplib::ThreadPool(kServerWorkers); };
  srv.set_read_timeout(readTimeoutSec, 0);
  // "No write time-out": a day is longer than any download a page makes.
  srv.set_write_timeout(writeTimeoutSec > 0 ? writeTimeoutSec : 86400, 0);
  // An idle keep-alive connection gives its worker back after a few seconds.
  srv.set_keep_alive_timeout(5);
  srv.set_keep_alive_max_count(1000);
  srv.set_payload_max_length(kMaxBody);
  // Headers and body go out in separate writes; without this, Nagle's algorithm and the peer's
  // delayed acknowledgement hold every small reply back by about 40 ms.
  srv.set_tcp_nodelay(true);
  auto dispatch = [&router](const httplib::Request& req, httplib::Response& res) {
    serveRoute(router, req, res);
    // Only file downloads answer byte ranges; httplib would cut any other reply to them.
    if (!res.has_header("Accept-Ranges")) ignoreRanges(req);
  };
  srv.Get(".*", dispatch);
  srv.Post(".*", dispatch);
  srv.Put(".*", dispatch);
  srv.Delete(".*", dispatch);
  srv.Patch(".*", dispatch);
  srv.Options(".*", dispatch);
}

bool splitHostPort(const std::string& addr, std::string* host, int* port) {
  size_t colon = addr.rfind(':');
  if (colon == std::string::npos) return false;
  std::string h = addr.substr(0, colon), p = addr.substr(colon + 1);
  if (h.size() >= 2 && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
  int v = -1;
  auto [end, ec] = std::from_chars(p.data(), p.data() + p.size(), v);
  if (ec != std::errc() || end != p.data() + p.size() || v < 0 || v > 65535) return false;
  *host = h.empty() ? "0.0.0.0" : h;
  *port = v;
  return true;
}

}  // namespace kr
