// Connections are read and written asynchronously on one I/O thread, so a peer that trickles
// its request or reads its reply slowly costs a socket and a buffer, never a worker; handlers
// run on the worker pool once a whole request is in. Every read has a total deadline, and the
// number of connections (in all and per address) and of waiting requests is bounded.
#include "server/http_server.h"

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <utility>  // Boost 1.74's Asio needs it before itself under GCC 12 in C++20 mode

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <atomic>
#include <charconv>
#include <chrono>
#include <csignal>
#include <future>
#include <limits>
#include <map>
#include <optional>
#include <set>

#include "core/log.h"
#include "core/work_pool.h"
#include "server/caller.h"
#include "server/gzip.h"
#include "server/reply.h"

namespace kr {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using Seconds = std::chrono::seconds;

// Enough workers for many pages at once: a handler may wait on the store lock or on a server
// the agent computer forwards to.
constexpr size_t kWorkers = 128;
// Whole requests waiting for a worker; beyond that the server answers 503 at once.
constexpr size_t kMaxQueued = 1024;
// Open connections in all (also bounded by the open-file limit) and from one address. Loopback
// peers (the local window, the tunnel, a front proxy) count only in the total.
constexpr size_t kMaxConnections = 4096;
constexpr size_t kMaxPerAddress = 128;
// The request line and headers together.
constexpr uint32_t kHeaderLimit = 32 * 1024;
// How long an idle keep-alive connection is kept, and how long a request's headers may take
// from the first byte (or from the connection, for its first request).
constexpr Seconds kKeepAlive{5};
constexpr Seconds kHeaderDeadline{10};
// The slowest rate a body or a reply may move at: deadlines grow by a second per this many bytes.
constexpr uint64_t kMinRate = 16 * 1024;
constexpr Seconds kDefaultWriteDeadline{120};
constexpr size_t kReadChunk = 16 * 1024;

std::string peerAddress(const tcp::endpoint& ep) {
  net::ip::address a = ep.address();
  if (a.is_v6() && a.to_v6().is_v4_mapped()) {
    return net::ip::make_address_v4(net::ip::v4_mapped, a.to_v6()).to_string();
  }
  return a.to_string();
}

// A header value must not end the header line early.
std::string headerSafe(std::string_view v) {
  std::string out(v);
  for (char& c : out) {
    if (c == '\r' || c == '\n' || c == '\0') c = ' ';
  }
  return out;
}

void parseQuery(std::string_view query, Params* out) {
  while (!query.empty()) {
    size_t amp = query.find('&');
    std::string_view item = query.substr(0, amp);
    if (!item.empty()) {
      size_t eq = item.find('=');
      std::string_view key = item.substr(0, eq);
      std::string_view value = eq == std::string_view::npos ? "" : item.substr(eq + 1);
      out->emplace(decodePercent(key, true), decodePercent(value, true));
    }
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
}

bool isApiPath(std::string_view target) {
  return target.starts_with("/api/");
}

constexpr const char* kTooLarge = "Слишком большой запрос";

std::string ownReply(int status, std::string_view target, std::string_view message);

bool bodyless(int status, std::string_view method) {
  return method == "HEAD" || status == 204 || status == 304 || (status >= 100 && status < 200);
}

// Raises the soft open-file limit to the hard one (at most 65536): every connection is a file.
// Windows has no such limit on sockets.
size_t openFileLimit() {
#ifdef _WIN32
  return 65536;
#else
  rlimit rl{};
  if (getrlimit(RLIMIT_NOFILE, &rl) != 0) return 1024;
  rlim_t want = std::min<rlim_t>(rl.rlim_max, 65536);
  if (rl.rlim_cur < want) {
    rl.rlim_cur = want;
    if (setrlimit(RLIMIT_NOFILE, &rl) != 0) getrlimit(RLIMIT_NOFILE, &rl);
  }
  return static_cast<size_t>(rl.rlim_cur);
#endif
}

class Conn;

// Everything one server shares between its I/O thread and its workers.
struct Core {
  Core(const Router& r, ServeOptions o) : router(r), options(std::move(o)) {}
  const Router& router;
  ServeOptions options;
  net::io_context ioc{1};
  tcp::acceptor acceptor{ioc};
  WorkPool pool{kWorkers, kMaxQueued};
  size_t maxConnections = kMaxConnections;
  std::atomic<bool> stopped{false};
  // State below is touched only on the I/O thread.
  std::set<std::shared_ptr<Conn>> conns;
  std::map<std::string, size_t> perAddress;
  net::steady_timer acceptRetry{ioc};

  Seconds writeDeadline(size_t bytes) const {
    Seconds base =
        options.writeTimeoutSec > 0 ? Seconds(options.writeTimeoutSec) : kDefaultWriteDeadline;
    return base + Seconds(bytes / kMinRate);
  }
  void accept();
  void onAccept(beast::error_code ec, tcp::socket sock);
};

// Bytes and the result of one write that a worker waits for.
struct PendingWrite {
  std::string bytes;
  std::promise<bool> done;
};

class Conn : public std::enable_shared_from_this<Conn> {
 public:
  Conn(Core& core, tcp::socket sock, std::string addr, int port)
      : core_(core), stream_(std::move(sock)), addr_(std::move(addr)), port_(port) {}

  const std::string& address() const { return addr_; }
  void start() { waitForRequest(kHeaderDeadline); }
  // Ends the connection and its counts; on the I/O thread.
  void close();

 private:
  void waitForRequest(Seconds idle);
  void readHeader();
  void onHeader(beast::error_code ec);
  void readBody();
  void onRequest();
  void refuse(int status, std::string_view message);
  void afterReply(bool keepAlive);

  // On a worker: runs the route and sends its reply.
  void handle(Request req, bool keepAlive, bool http10);
  void sendWhole(std::string bytes, bool keepAlive);
  bool sendAndWait(std::string bytes);
  bool sendStream(Response& res, std::string head, bool http10);

  Core& core_;
  beast::tcp_stream stream_;
  beast::flat_buffer buf_;
  std::optional<http::request_parser<http::string_body>> parser_;
  std::string target_;
  std::string addr_;
  int port_ = 0;
  bool closed_ = false;
};

void Conn::close() {
  if (closed_) return;
  closed_ = true;
  beast::error_code ec;
  stream_.socket().shutdown(tcp::socket::shutdown_both, ec);
  stream_.socket().close(ec);
  if (auto it = core_.perAddress.find(addr_); it != core_.perAddress.end() && --it->second == 0) {
    core_.perAddress.erase(it);
  }
  core_.conns.erase(shared_from_this());
}

void Conn::waitForRequest(Seconds idle) {
  if (closed_) return;
  if (buf_.size() > 0) return readHeader();  // the next request is already in
  stream_.expires_after(idle);
  stream_.async_read_some(buf_.prepare(kReadChunk),
                          [self = shared_from_this()](beast::error_code ec, size_t n) {
                            if (ec) return self->close();
                            self->buf_.commit(n);
                            self->readHeader();
                          });
}

void Conn::readHeader() {
  parser_.emplace();
  parser_->header_limit(kHeaderLimit);
  // The route's own limit is set once the header names the route (see onHeader). Not "none":
  // Beast compares a Content-Length with an empty limit as larger.
  parser_->body_limit(std::numeric_limits<uint64_t>::max());
  stream_.expires_after(kHeaderDeadline);
  http::async_read_header(
      stream_, buf_, *parser_,
      [self = shared_from_this()](beast::error_code ec, size_t) { self->onHeader(ec); });
}

void Conn::onHeader(beast::error_code ec) {
  if (ec == http::error::header_limit) return refuse(431, "");
  if (ec == http::error::body_limit) return refuse(413, kTooLarge);
  if (ec == beast::error::timeout || ec == net::error::eof || ec == net::error::operation_aborted ||
      ec == net::error::connection_reset) {
    return close();
  }
  if (ec) return refuse(400, "");
  const auto& head = parser_->get();
  target_ = std::string(head.target());
  std::string_view rawPath = std::string_view(target_).substr(0, target_.find('?'));
  Match m = matchRoute(core_.router, std::string(head.method_string()), rawPath);
  uint64_t limit = m.route ? m.route->maxBody : kDefaultBodyLimit;
  // A body longer than its route takes is refused before a byte of it is read.
  if (auto length = parser_->content_length(); length && *length > limit) {
    return refuse(413, kTooLarge);
  }
  parser_->body_limit(limit);
  if (beast::iequals(head[http::field::expect], "100-continue")) {
    auto bytes = std::make_shared<std::string>("HTTP/1.1 100 Continue\r\n\r\n");
    stream_.expires_after(kHeaderDeadline);
    net::async_write(stream_, net::buffer(*bytes),
                     [self = shared_from_this(), bytes](beast::error_code ec2, size_t) {
                       if (ec2) return self->close();
                       self->readBody();
                     });
    return;
  }
  readBody();
}

void Conn::readBody() {
  if (parser_->is_done()) return onRequest();
  uint64_t expected = parser_->content_length().value_or(kDefaultBodyLimit);
  stream_.expires_after(Seconds(core_.options.readTimeoutSec) + Seconds(expected / kMinRate));
  http::async_read(stream_, buf_, *parser_,
                   [self = shared_from_this()](beast::error_code ec, size_t) {
                     if (ec == http::error::body_limit) {
                       return self->refuse(413, kTooLarge);
                     }
                     if (ec) return self->close();
                     self->onRequest();
                   });
}

void Conn::onRequest() {
  stream_.expires_never();
  auto msg = parser_->release();
  parser_.reset();
  Request req;
  req.method = std::string(msg.method_string());
  req.target = target_;
  size_t q = target_.find('?');
  req.path = decodePercent(std::string_view(target_).substr(0, q), false);
  if (q != std::string::npos) parseQuery(std::string_view(target_).substr(q + 1), &req.query);
  for (const auto& field : msg) {
    req.headers.emplace(std::string(field.name_string()), std::string(field.value()));
  }
  req.body = std::move(msg.body());
  req.remoteAddr = addr_;
  req.remotePort = port_;
  req.localWindow = core_.options.localWindow;
  bool keepAlive = msg.keep_alive(), http10 = msg.version() == 10;
  bool queued =
      core_.pool.submit([self = shared_from_this(), req = std::move(req), keepAlive,
                         http10]() mutable { self->handle(std::move(req), keepAlive, http10); });
  if (!queued) refuse(503, "Сервер перегружен, повторите через минуту");
}

void Conn::refuse(int status, std::string_view message) {
  auto bytes = std::make_shared<std::string>(ownReply(status, target_, message));
  stream_.expires_after(kHeaderDeadline);
  net::async_write(
      stream_, net::buffer(*bytes),
      [self = shared_from_this(), bytes](beast::error_code, size_t) { self->close(); });
}

void Conn::afterReply(bool keepAlive) {
  if (!keepAlive || core_.stopped) return close();
  waitForRequest(kKeepAlive);
}

// The status line and headers of a reply, with its framing and connection headers.
std::string replyHead(const Response& res, bool keepAlive, bool http10,
                      std::optional<size_t> length) {
  auto status = static_cast<http::status>(res.status);
  std::string out = "HTTP/1.1 " + std::to_string(res.status) + " " +
                    std::string(http::obsolete_reason(status)) + "\r\n";
  for (const auto& [name, value] : res.headers) {
    if (beast::iequals(name, "Content-Length") || beast::iequals(name, "Transfer-Encoding") ||
        beast::iequals(name, "Connection")) {
      continue;
    }
    out += headerSafe(name) + ": " + headerSafe(value) + "\r\n";
  }
  if (length) {
    out += "Content-Length: " + std::to_string(*length) + "\r\n";
  } else if (!http10 && res.status != 204 && res.status != 304 && res.status >= 200) {
    out += "Transfer-Encoding: chunked\r\n";
  }
  if (!keepAlive) {
    out += "Connection: close\r\n";
  } else if (http10) {
    out += "Connection: keep-alive\r\n";
  }
  return out + "\r\n";
}

// A reply the server gives itself before any route runs (a limit reached, a request that does
// not parse): JSON in the API's shape under /api/, plain text elsewhere; the connection closes.
std::string ownReply(int status, std::string_view target, std::string_view message) {
  Response res;
  if (isApiPath(target)) {
    jsonError(res, status, message);
  } else {
    res.status = status;
    res.setContent(std::to_string(status) + " " +
                       std::string(http::obsolete_reason(static_cast<http::status>(status))) + "\n",
                   "text/plain; charset=utf-8");
  }
  if (status == 503) res.setHeader("Retry-After", "1");
  return replyHead(res, false, false, res.body.size()) + res.body;
}

void Conn::handle(Request req, bool keepAlive, bool http10) {
  Response res;
  try {
    if (!core_.options.guard || core_.options.guard(req, res)) serveRoute(core_.router, req, res);
  } catch (const std::exception& e) {
    logLine("HTTP " + req.method + " " + req.path + ": " + e.what());
    res = Response{};
    res.status = 500;
    res.setContent("500 Internal Server Error\n", "text/plain; charset=utf-8");
  }
  if (core_.stopped) keepAlive = false;
  bool noBody = bodyless(res.status, req.method);
  if (res.producer) {
    // An HTTP/1.0 peer knows no chunks: a stream of unknown length ends with the connection.
    if (http10 && !res.streamLength) keepAlive = false;
    std::string head = replyHead(res, keepAlive, http10, res.streamLength);
    bool ok = noBody ? sendAndWait(std::move(head)) : sendStream(res, std::move(head), http10);
    if (res.onStreamEnd) res.onStreamEnd(ok);
    net::post(core_.ioc,
              [self = shared_from_this(), keep = ok && keepAlive] { self->afterReply(keep); });
    return;
  }
  if (!noBody && res.status == 200 && res.body.size() >= kGzipFromBytes &&
      acceptsGzip(req.header("Accept-Encoding")) && compressibleType(res.header("Content-Type")) &&
      !res.hasHeader("Content-Encoding")) {
    if (auto packed = gzipCompress({res.body})) {
      res.body = std::move(*packed);
      res.setHeader("Content-Encoding", "gzip");
      res.headers.emplace("Vary", "Accept-Encoding");
    }
  }
  bool sendsLength = !(res.status == 204 || res.status == 304 || res.status < 200);
  std::string bytes = replyHead(
      res, keepAlive, http10, sendsLength ? std::optional<size_t>(res.body.size()) : std::nullopt);
  if (!noBody) bytes += res.body;
  sendWhole(std::move(bytes), keepAlive);
}

void Conn::sendWhole(std::string bytes, bool keepAlive) {
  auto data = std::make_shared<std::string>(std::move(bytes));
  net::post(core_.ioc, [self = shared_from_this(), data, keepAlive] {
    if (self->closed_) return;
    self->stream_.expires_after(self->core_.writeDeadline(data->size()));
    net::async_write(self->stream_, net::buffer(*data),
                     [self, data, keepAlive](beast::error_code ec, size_t) {
                       if (ec) return self->close();
                       self->afterReply(keepAlive);
                     });
  });
}

bool Conn::sendAndWait(std::string bytes) {
  auto w = std::make_shared<PendingWrite>();
  w->bytes = std::move(bytes);
  std::future<bool> result = w->done.get_future();
  net::post(core_.ioc, [self = shared_from_this(), w] {
    if (self->closed_) return w->done.set_value(false);
    self->stream_.expires_after(self->core_.writeDeadline(w->bytes.size()));
    net::async_write(self->stream_, net::buffer(w->bytes), [self, w](beast::error_code ec, size_t) {
      if (ec) self->close();
      w->done.set_value(!ec);
    });
  });
  // A stopped server runs no more I/O: the wait must not outlive it.
  while (result.wait_for(std::chrono::milliseconds(200)) != std::future_status::ready) {
    if (core_.stopped) return false;
  }
  return result.get();
}

bool Conn::sendStream(Response& res, std::string head, bool http10) {
  if (!sendAndWait(std::move(head))) return false;
  bool chunked = !res.streamLength && !http10;
  bool unframed = !res.streamLength && http10;
  size_t left = res.streamLength.value_or(0);
  bool finished = false, failed = false;
  BodySink sink;
  sink.write = [&](const char* data, size_t size) {
    if (failed) return false;
    if (unframed) {
      failed = size > 0 && !sendAndWait(std::string(data, size));
      return !failed;
    }
    if (!chunked) {
      if (size > left) size = left;  // a producer may not send more than it announced
      left -= size;
      if (size == 0) return true;
      failed = !sendAndWait(std::string(data, size));
      return !failed;
    }
    if (size == 0) return true;
    char len[20];
    auto [end, ec] = std::to_chars(len, len + sizeof len, size, 16);
    std::string piece(len, end);
    piece += "\r\n";
    piece.append(data, size);
    piece += "\r\n";
    failed = !sendAndWait(std::move(piece));
    return !failed;
  };
  sink.done = [&] { finished = true; };
  while (!failed && (res.streamLength ? left > 0 : !finished)) {
    if (!res.producer(sink)) return false;
  }
  if (failed) return false;
  if (chunked) return sendAndWait("0\r\n\r\n");
  return true;
}

void Core::accept() {
  acceptor.async_accept(
      ioc, [this](beast::error_code ec, tcp::socket sock) { onAccept(ec, std::move(sock)); });
}

void Core::onAccept(beast::error_code ec, tcp::socket sock) {
  if (stopped || !acceptor.is_open()) return;
  if (ec) {
    // Out of files or memory for a moment: try again shortly instead of spinning.
    acceptRetry.expires_after(std::chrono::milliseconds(100));
    acceptRetry.async_wait([this](beast::error_code e) {
      if (!e) accept();
    });
    return;
  }
  beast::error_code epError;
  tcp::endpoint peer = sock.remote_endpoint(epError);
  if (epError) return accept();
  std::string addr = peerAddress(peer);
  bool loopback = isLoopbackAddress(addr);
  if (conns.size() >= maxConnections || (!loopback && perAddress[addr] >= kMaxPerAddress)) {
    if (!loopback && perAddress[addr] == 0) perAddress.erase(addr);
    beast::error_code ignored;
    sock.close(ignored);
    return accept();
  }
  sock.set_option(tcp::no_delay(true), epError);  // small replies must not wait for an ack
  perAddress[addr]++;
  auto conn = std::make_shared<Conn>(*this, std::move(sock), addr, peer.port());
  conns.insert(conn);
  conn->start();
  accept();
}

}  // namespace

struct HttpServer::Impl {
  std::shared_ptr<Core> core;
  int port = -1;
};

HttpServer::HttpServer(const Router& router, ServeOptions options) : impl_(new Impl) {
#ifndef _WIN32
  // A peer that hangs up must end its connection, not the process.
  std::signal(SIGPIPE, SIG_IGN);
#endif
  impl_->core = std::make_shared<Core>(router, std::move(options));
}

HttpServer::~HttpServer() {
  stop();
  impl_->core->pool.stop();
}

bool HttpServer::bind(const std::string& host, int port) {
  Core& core = *impl_->core;
  core.maxConnections = std::min(kMaxConnections, openFileLimit() - 64);
  beast::error_code ec;
  net::ip::address address = net::ip::make_address(host, ec);
  if (ec) {
    tcp::resolver resolver(core.ioc);
    auto found = resolver.resolve(host, std::to_string(port), ec);
    if (ec || found.empty()) return false;
    address = found.begin()->endpoint().address();
  }
  tcp::endpoint ep(address, static_cast<unsigned short>(port));
  core.acceptor.open(ep.protocol(), ec);
  if (ec) return false;
#ifdef _WIN32
  // There SO_REUSEADDR would let a second process take a port in use; a restarted server gets
  // its port back without it.
  core.acceptor.set_option(
      net::detail::socket_option::boolean<SOL_SOCKET, SO_EXCLUSIVEADDRUSE>(true), ec);
#else
  // Lets a restarted server take its port back while old connections linger; without
  // SO_REUSEPORT a second process cannot share the port.
  core.acceptor.set_option(net::socket_base::reuse_address(true), ec);
#endif
  core.acceptor.bind(ep, ec);
  if (!ec) core.acceptor.listen(net::socket_base::max_listen_connections, ec);
  if (ec) {
    beast::error_code ignored;
    core.acceptor.close(ignored);
    return false;
  }
  impl_->port = core.acceptor.local_endpoint().port();
  return true;
}

int HttpServer::port() const {
  return impl_->port;
}

void HttpServer::run() {
  Core& core = *impl_->core;
  if (impl_->port < 0 || core.stopped) return;
  core.accept();
  core.ioc.run();
}

void HttpServer::stop() {
  std::shared_ptr<Core> core = impl_->core;
  if (core->stopped.exchange(true)) return;
  // A weak hold: a server that never ran keeps this handler queued inside its own
  // io_context, and a strong one would keep both alive forever.
  net::post(core->ioc, [weak = std::weak_ptr<Core>(core)] {
    std::shared_ptr<Core> core = weak.lock();
    if (!core) return;
    beast::error_code ignored;
    core->acceptor.close(ignored);
    core->acceptRetry.cancel();
    auto conns = core->conns;  // close() removes from the set
    for (const auto& c : conns) c->close();
  });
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
