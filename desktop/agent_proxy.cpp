// The agent computer's reverse proxy to its main computer or cloud server. The reply is passed
// on while it arrives: a transfer task fills a small bounded buffer that the local server's
// content provider drains, so large downloads neither wait for their end nor fill the memory.
#include "desktop/agent_proxy.h"

#include <charconv>
#include <condition_variable>
#include <deque>
#include <memory>
#include <optional>
#include <string_view>
#include <thread>

#include "core/config.h"
#include "core/http_client.h"
#include "core/text.h"
#include "desktop/offline.h"
#include "server/static_file.h"

namespace kr {
namespace {

std::string target GUARDED_BY(runConfig().mu);

// Reply bytes held between the transfer and the window's connection at most.
constexpr size_t kMaxBuffered = 1 << 20;

// Headers that belong to one connection, that the HTTP layers set themselves, or that the
// forwarding sets anew.
bool hopHeader(std::string_view name) {
  static constexpr std::string_view kDropped[] = {"connection",
                                                  "keep-alive",
                                                  "proxy-connection",
                                                  "proxy-authenticate",
                                                  "proxy-authorization",
                                                  "te",
                                                  "trailer",
                                                  "transfer-encoding",
                                                  "upgrade",
                                                  "content-length"};
  std::string lower = toLower(name);
  for (std::string_view d : kDropped) {
    if (lower == d) return true;
  }
  return false;
}

// Headers the forwarding sets itself. Accept-Encoding stays behind: the local server compresses
// for the window on its own and would compress an already compressed reply again.
bool setAnew(std::string_view name) {
  std::string lower = toLower(name);
  return lower == "host" || lower == "x-kr-client" || lower == "x-forwarded-for" ||
         lower == "x-forwarded-host" || lower == "x-forwarded-proto" || lower == "expect" ||
         lower == "accept-encoding";
}

// One forwarded reply between the transfer task and the local server.
struct Pipe {
  std::mutex mu;
  std::condition_variable cv;
  // Guarded by mu.
  bool head = false;  // status and headers are in
  bool done = false;  // the transfer has ended
  int status = 0;
  HttpHeaders headers;
  std::string error;  // why the transfer failed, "" when it did not
  std::deque<std::string> pieces;
  size_t buffered = 0;
  // Set when the window's side is gone: the transfer stops.
  std::atomic<bool> cancel{false};
  // The transfer, which sees the pipe by a plain pointer: the last owner is always the local
  // server's side, which cancels and joins it here.
  std::thread transfer;

  ~Pipe() {
    cancel = true;
    {
      std::lock_guard<std::mutex> lock(mu);
      cv.notify_all();
    }
    if (transfer.joinable()) transfer.join();
  }
};

HttpRequest outgoing(const std::string& base, const Request& req) {
  HttpRequest out;
  out.method = req.method;
  std::string root = base;
  while (root.ends_with('/')) root.pop_back();
  out.url = root + (req.target.empty() ? req.path : req.target);
  out.body = req.body;
  std::string forwardedFor = req.remoteAddr;
  for (const auto& [name, value] : req.headers) {
    if (toLower(name) == "x-forwarded-for") forwardedFor = value + ", " + req.remoteAddr;
    if (!hopHeader(name) && !setAnew(name)) out.headers.emplace_back(name, value);
  }
  // libcurl sends the target's Host itself.
  out.headers.emplace_back("X-Forwarded-For", forwardedFor);
  out.headers.emplace_back("X-Forwarded-Host", req.header("Host"));
  out.headers.emplace_back("X-Forwarded-Proto", "http");
  // The CRM server tells the desktop program's calls from a browser's by this header.
  out.headers.emplace_back("X-KR-Client", "desktop");
  out.timeoutSec = 0;  // a long upload or download has no overall limit
  out.connectTimeoutSec = 6;
  out.tlsTimeoutSec = 8;
  out.headerTimeoutSec = 20;
  return out;
}

void startTransfer(HttpRequest out, const std::shared_ptr<Pipe>& owner) {
  Pipe* pipe = owner.get();
  out.cancel = &pipe->cancel;
  out.onHead = [pipe](int status, const HttpHeaders& headers) {
    std::lock_guard<std::mutex> lock(pipe->mu);
    pipe->head = true;
    pipe->status = status;
    pipe->headers = headers;
    pipe->cv.notify_all();
    return true;
  };
  out.onBody = [pipe](int, int64_t, std::string_view piece) {
    std::unique_lock<std::mutex> lock(pipe->mu);
    pipe->cv.wait(lock, [&] { return pipe->buffered < kMaxBuffered || pipe->cancel.load(); });
    if (pipe->cancel.load()) return false;
    pipe->pieces.emplace_back(piece);
    pipe->buffered += piece.size();
    pipe->cv.notify_all();
    return true;
  };
  pipe->transfer = std::thread([out = std::move(out), pipe] {
    HttpReply reply = httpDo(out);
    std::lock_guard<std::mutex> lock(pipe->mu);
    pipe->done = true;
    pipe->error = reply.error;
    if (!pipe->head && reply.error.empty()) {
      // A reply without a body part reaches no body callback.
      pipe->head = true;
      pipe->status = reply.status;
      pipe->headers = reply.headers;
    }
    pipe->cv.notify_all();
  });
}

// The next piece of the reply; false at its end (`*failed` when the transfer broke off).
bool nextPiece(Pipe& pipe, std::string* piece, bool* failed) {
  std::unique_lock<std::mutex> lock(pipe.mu);
  pipe.cv.wait(lock, [&] { return !pipe.pieces.empty() || pipe.done; });
  if (pipe.pieces.empty()) {
    *failed = !pipe.error.empty();
    return false;
  }
  *piece = std::move(pipe.pieces.front());
  pipe.pieces.pop_front();
  pipe.buffered -= piece->size();
  pipe.cv.notify_all();
  return true;
}

std::optional<size_t> contentLength(const HttpHeaders& headers) {
  for (const auto& [name, value] : headers) {
    if (toLower(name) != "content-length") continue;
    size_t n = 0;
    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
    if (ec == std::errc() && end == value.data() + value.size()) return n;
  }
  return std::nullopt;
}

void passBody(const Request& req, Response& res, const std::shared_ptr<Pipe>& pipe,
              const std::string& contentType, std::optional<size_t> length) {
  auto release = [pipe](bool) {
    pipe->cancel = true;
    std::lock_guard<std::mutex> lock(pipe->mu);
    pipe->cv.notify_all();
  };
  // Replies that carry no body go out whole once the transfer has ended.
  if (req.method == "HEAD" || res.status == 204 || res.status == 304 || res.status < 200) {
    std::unique_lock<std::mutex> lock(pipe->mu);
    pipe->cv.wait(lock, [&] { return pipe->done; });
    if (!contentType.empty()) res.setHeader("Content-Type", contentType);
    return;
  }
  bool announced = length.has_value();
  res.setStream(
      length, contentType,
      [pipe, announced](BodySink& sink) {
        std::string piece;
        bool failed = false;
        if (nextPiece(*pipe, &piece, &failed)) return sink.write(piece.data(), piece.size());
        // The transfer ending before the announced length breaks the connection off.
        if (failed || announced) return false;
        sink.done();
        return true;
      },
      release);
  if (contentType.empty()) res.removeHeader("Content-Type");
}

}  // namespace

void applyProxy() {
  target.clear();
  if (runConfig().config.mode != kModeAgent || runConfig().config.server.empty()) return;
  const std::string& s = runConfig().config.server;
  target = s.starts_with("http://") || s.starts_with("https://") ? s : "http://" + s;
}

const std::string& proxyTarget() {
  return target;
}

void forwardRequest(const std::string& base, const Request& req, Response& res) {
  auto pipe = std::make_shared<Pipe>();
  startTransfer(outgoing(base, req), pipe);
  {
    std::unique_lock<std::mutex> lock(pipe->mu);
    pipe->cv.wait(lock, [&] { return pipe->head || pipe->done; });
    if (!pipe->head) {
      lock.unlock();
      return offProxyError(res);
    }
    res.status = pipe->status;
  }
  std::string contentType;
  HttpHeaders headers;
  {
    std::lock_guard<std::mutex> lock(pipe->mu);
    headers = pipe->headers;
  }
  for (const auto& [name, value] : headers) {
    if (toLower(name) == "content-type") {
      contentType = value;
    } else if (!hopHeader(name)) {
      res.setHeader(name, value);
    }
  }
  passBody(req, res, pipe, contentType, contentLength(headers));
}

}  // namespace kr
