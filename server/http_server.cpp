#include "server/http_server.h"

#include <httplib.h>
#include <sys/socket.h>

#include <charconv>

namespace kr {

namespace {
// The largest body any route reads (the client import) plus room for its error reply.
constexpr size_t kMaxBody = 64 * 1024 * 1024;
}  // namespace

namespace {

Request fromLibrary(const httplib::Request& in) {
  Request out;
  out.method = in.method;
  out.target = in.target;
  out.path = in.path;
  for (const auto& [k, v] : in.headers) {
    if (k != "REMOTE_ADDR" && k != "REMOTE_PORT" && k != "LOCAL_ADDR" && k != "LOCAL_PORT") {
      out.headers.emplace(k, v);
    }
  }
  for (const auto& [k, v] : in.params) out.query.emplace(k, v);
  out.body = in.body;
  out.remoteAddr = in.remote_addr;
  out.remotePort = in.remote_port;
  return out;
}

void toLibrary(Response& in, httplib::Response& out) {
  out.status = in.status;
  std::string type = in.header("Content-Type");
  for (const auto& [k, v] : in.headers) {
    if (k != "Content-Type") out.set_header(k, v);
  }
  if (!in.producer) {
    if (!in.body.empty() || !type.empty()) out.set_content(in.body, type);
    return;
  }
  auto end = in.onStreamEnd;
  auto producer = in.producer;
  auto release = [end](bool ok) {
    if (end) end(ok);
  };
  if (in.streamLength) {
    out.set_content_provider(
        *in.streamLength, type,
        [producer](size_t, size_t, httplib::DataSink& sink) {
          BodySink ours{[&sink](const char* d, size_t n) { return sink.write(d, n); }, [] {}};
          return producer(ours);
        },
        release);
  } else {
    out.set_chunked_content_provider(
        type,
        [producer](size_t, httplib::DataSink& sink) {
          BodySink ours{[&sink](const char* d, size_t n) { return sink.write(d, n); },
                        [&sink] { sink.done(); }};
          return producer(ours);
        },
        release);
  }
}

}  // namespace

// Enough workers for many keep-alive connections: every open page holds several.
constexpr size_t kServerWorkers = 128;

struct HttpServer::Impl {
  httplib::Server srv;
  int port = -1;
};

HttpServer::HttpServer(const Router& router, ServeOptions options) : impl_(new Impl) {
  httplib::Server& srv = impl_->srv;
  srv.new_task_queue = [] { return new httplib::ThreadPool(kServerWorkers); };
  srv.set_read_timeout(options.readTimeoutSec, 0);
  // "No write time-out": a day is longer than any download a page makes.
  srv.set_write_timeout(options.writeTimeoutSec > 0 ? options.writeTimeoutSec : 86400, 0);
  // An idle keep-alive connection gives its worker back after a few seconds.
  srv.set_keep_alive_timeout(5);
  srv.set_keep_alive_max_count(1000);
  srv.set_payload_max_length(kMaxBody);
  // Headers and body go out in separate writes; without this, Nagle's algorithm and the peer's
  // delayed acknowledgement hold every small reply back by about 40 ms.
  srv.set_tcp_nodelay(true);
  auto dispatch = [&router, guard = options.guard](const httplib::Request& libReq,
                                                   httplib::Response& libRes) {
    const_cast<httplib::Request&>(libReq).ranges.clear();
    Request req = fromLibrary(libReq);
    Response res;
    if (!guard || guard(req, res)) serveRoute(router, req, res);
    toLibrary(res, libRes);
  };
  srv.Get(".*", dispatch);
  srv.Post(".*", dispatch);
  srv.Put(".*", dispatch);
  srv.Delete(".*", dispatch);
  srv.Patch(".*", dispatch);
  srv.Options(".*", dispatch);
}

HttpServer::~HttpServer() {
  stop();
}

bool HttpServer::bind(const std::string& host, int port) {
  httplib::Server& srv = impl_->srv;
  socket_t listening = INVALID_SOCKET;
  srv.set_socket_options([&listening](socket_t sock) {
    int yes = 1;
    // Lets a restarted server take its port back while old connections linger.
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    listening = sock;
  });
  int bound = port == 0 ? srv.bind_to_any_port(host) : (srv.bind_to_port(host, port) ? port : -1);
  srv.set_socket_options([](socket_t) {});  // the capture above must not outlive this call
  if (bound < 0) return false;
  impl_->port = bound;
  // The library listens with a queue of 5: an office's pages opening many connections at once
  // would see refused handshakes retried a second later. A second listen() widens the queue.
  if (listening != INVALID_SOCKET) ::listen(listening, SOMAXCONN);
  return true;
}

int HttpServer::port() const {
  return impl_->port;
}

void HttpServer::run() {
  if (impl_->port >= 0) impl_->srv.listen_after_bind();
}

void HttpServer::stop() {
  impl_->srv.stop();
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
