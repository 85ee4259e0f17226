// The transport on libcurl. Requests go through a small pool of libcurl easy handles: a handle
// keeps its open connections after a request, so handing it to the next caller reuses them.
#include "core/http_client.h"
#include "core/http_client_parts.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

#include <curl/curl.h>
#include <fmt/format.h>

#include "core/locking.h"

namespace kr {
namespace {

std::once_flag curlInitOnce;

// Idle handles kept for reuse; more callers than this at once get handles of their own,
// cleaned up after use. Plain array and count, so nothing is torn down at process exit.
constexpr size_t kIdleMax = 8;

// Guards idleHandles and idleCount.
Mutex poolMu;
CURL* idleHandles[kIdleMax] GUARDED_BY(poolMu) = {};
size_t idleCount GUARDED_BY(poolMu) = 0;

CURL* takeHandle() {
  std::call_once(curlInitOnce, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  {
    MutexLock lock(poolMu);
    if (idleCount > 0) return idleHandles[--idleCount];
  }
  return curl_easy_init();
}

void giveBackHandle(CURL* h) {
  // Reset keeps the handle's live connections, which is the point of the pool.
  curl_easy_reset(h);
  {
    MutexLock lock(poolMu);
    if (idleCount < kIdleMax) {
      idleHandles[idleCount++] = h;
      return;
    }
  }
  curl_easy_cleanup(h);
}

struct PooledHandle {
  CURL* h = takeHandle();
  ~PooledHandle() {
    if (h) giveBackHandle(h);
  }
};

struct SlistFree {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct MimeFree {
  void operator()(curl_mime* m) const { curl_mime_free(m); }
};

// What one transfer's callbacks share.
struct Transfer {
  CURL* h = nullptr;
  const HttpRequest* req = nullptr;
  HttpReply* reply = nullptr;
  bool truncated = false;
  bool headDone = false;  // the final reply's header block has ended
  bool stopped = false;   // a streaming callback of the caller said stop
  std::string why;        // the reason when the progress callback ended the transfer
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  std::optional<std::chrono::steady_clock::time_point> sentAt;  // the request went out
};

bool hasLocation(const HttpHeaders& headers);

// The final reply's header is complete: tell a streaming caller. False when it says stop.
bool finishHead(Transfer* t) {
  if (t->headDone) return true;
  t->headDone = true;
  if (!t->req->onHead) return true;
  long code = 0;
  curl_easy_getinfo(t->h, CURLINFO_RESPONSE_CODE, &code);
  if (t->req->onHead(static_cast<int>(code), t->reply->headers)) return true;
  t->stopped = true;
  return false;
}

size_t onBody(char* data, size_t size, size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t len = size * n;
  if (t->req->onBody) {
    if (!finishHead(t)) return 0;
    long code = 0;
    curl_off_t length = -1;
    curl_easy_getinfo(t->h, CURLINFO_RESPONSE_CODE, &code);
    curl_easy_getinfo(t->h, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (t->req->onBody(static_cast<int>(code), length, std::string_view(data, len))) return len;
    t->stopped = true;
    return 0;
  }
  std::string* body = &t->reply->body;
  size_t max = t->req->maxBodyBytes;
  if (max > 0 && body->size() + len > max) {
    body->append(data, max - body->size());
    t->truncated = true;
    return 0;  // stops the transfer; reported as a success below
  }
  body->append(data, len);
  return len;
}

size_t onHeader(char* data, size_t size, size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  HttpHeaders* headers = &t->reply->headers;
  size_t len = size * n;
  std::string_view line(data, len);
  // Each response (interim, redirect, final) starts with a status line; keep the last one's.
  if (line.starts_with("HTTP/")) {
    headers->clear();
    return len;
  }
  if (trimBlanks(line).empty()) {
    // The end of one response's header: interim ones and redirects that will be followed are
    // not the reply.
    long code = 0;
    curl_easy_getinfo(t->h, CURLINFO_RESPONSE_CODE, &code);
    bool followed = t->req->followRedirects && code >= 300 && code < 400 && hasLocation(*headers);
    if (code >= 200 && !followed && !finishHead(t)) return 0;
    return len;
  }
  size_t colon = line.find(':');
  if (colon == std::string_view::npos) return len;
  headers->emplace_back(std::string(trimBlanks(line.substr(0, colon))),
                        std::string(trimBlanks(line.substr(colon + 1))));
  return len;
}

// Cancellation and the limits libcurl has no option for: reaching the server apart from the
// TLS handshake, and the wait for the reply's header after the request has gone out.
int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t ultotal, curl_off_t ulnow) {
  auto* t = static_cast<Transfer*>(user);
  const HttpRequest& req = *t->req;
  if (req.cancel && req.cancel->load()) {
    t->why = "cancelled";
    return 1;
  }
  auto now = std::chrono::steady_clock::now();
  curl_off_t connected = 0, pretransfer = 0;
  curl_easy_getinfo(t->h, CURLINFO_CONNECT_TIME_T, &connected);
  curl_easy_getinfo(t->h, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
  if (req.connectTimeoutSec > 0 && connected == 0 && pretransfer == 0 &&
      now - t->start > std::chrono::seconds(req.connectTimeoutSec)) {
    t->why = fmt::format("no connection within {} s", req.connectTimeoutSec);
    return 1;
  }
  if (req.headerTimeoutSec > 0 && !t->headDone && pretransfer > 0 && ulnow >= ultotal) {
    if (!t->sentAt) t->sentAt = now;
    if (now - *t->sentAt > std::chrono::seconds(req.headerTimeoutSec)) {
      t->why = fmt::format("no reply header within {} s", req.headerTimeoutSec);
      return 1;
    }
  }
  return 0;
}

bool hasLocation(const HttpHeaders& headers) {
  return hasHeader(headers, "Location");
}

std::unique_ptr<curl_slist, SlistFree> buildHeaders(const HttpHeaders& headers) {
  curl_slist* list = nullptr;
  for (const auto& [k, v] : headers) {
    // "Name;" is libcurl's way to send a header with an empty value.
    std::string line = v.empty() ? k + ";" : k + ": " + v;
    list = curl_slist_append(list, line.c_str());
  }
  // Without this libcurl waits for "100 Continue" before sending larger bodies.
  if (!hasHeader(headers, "Expect")) list = curl_slist_append(list, "Expect:");
  return std::unique_ptr<curl_slist, SlistFree>(list);
}

std::unique_ptr<curl_mime, MimeFree> buildMime(CURL* h, const std::vector<MultipartPart>& parts) {
  std::unique_ptr<curl_mime, MimeFree> mime(curl_mime_init(h));
  for (const auto& p : parts) {
    curl_mimepart* part = curl_mime_addpart(mime.get());
    curl_mime_name(part, p.name.c_str());
    curl_mime_data(part, p.data.data(), p.data.size());
    if (!p.fileName.empty()) curl_mime_filename(part, p.fileName.c_str());
    if (!p.contentType.empty()) curl_mime_type(part, p.contentType.c_str());
  }
  return mime;
}

// Sets the method and the body; `mime` receives the multipart body to keep alive.
void setMethodAndBody(CURL* h, const HttpRequest& req, std::unique_ptr<curl_mime, MimeFree>* mime) {
  if (req.method == "HEAD") {
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    return;
  }
  bool sendsBody = req.method == "POST" || !req.body.empty() || !req.parts.empty();
  if (!sendsBody) {
    if (req.method != "GET") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, req.method.c_str());
    return;
  }
  if (!req.parts.empty()) {
    *mime = buildMime(h, req.parts);
    curl_easy_setopt(h, CURLOPT_MIMEPOST, mime->get());
  } else {
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.body.size()));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, req.body.data());
  }
  if (req.method != "POST") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, req.method.c_str());
}

}  // namespace

HttpReply httpDo(const HttpRequest& req) {
  HttpReply reply;
  auto fail = [&](std::string_view why) {
    reply.error = fmt::format("{} {}: {}", req.method, addressForErrors(req.url), why);
    return reply;
  };
  if (req.cancel && req.cancel->load()) return fail("cancelled");
  PooledHandle ph;
  CURL* h = ph.h;
  if (!h) return fail("cannot start a request");

  curl_easy_setopt(h, CURLOPT_URL, req.url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  // Signals are not thread-safe; without this, name lookups time out through SIGALRM.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_TCP_KEEPALIVE, 1L);
  if (req.timeoutSec > 0) curl_easy_setopt(h, CURLOPT_TIMEOUT, req.timeoutSec);
  if (req.followRedirects) {
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
  }
  if (!hasHeader(req.headers, "User-Agent")) curl_easy_setopt(h, CURLOPT_USERAGENT, "kalmorin-crm");
  auto headerList = buildHeaders(req.headers);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headerList.get());

  std::unique_ptr<curl_mime, MimeFree> mime;
  setMethodAndBody(h, req, &mime);

  if (req.connectTimeoutSec > 0) {
    // libcurl's own limit covers the TCP connection and the TLS handshake together.
    long ms = req.connectTimeoutSec * 1000;
    if (req.url.starts_with("https://")) ms += req.tlsTimeoutSec * 1000;
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, ms);
  }

  Transfer t;
  t.h = h;
  t.req = &req;
  t.reply = &reply;
  if (req.onBody) curl_easy_setopt(h, CURLOPT_BUFFERSIZE, 256L * 1024);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
  if (req.cancel || req.connectTimeoutSec > 0 || req.headerTimeoutSec > 0) {
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);
  }

  CURLcode rc = curl_easy_perform(h);
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  reply.status = static_cast<int>(status);
  reply.truncated = t.truncated;
  // The handle may be reused by another thread right after; drop its pointers into this frame.
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
  curl_easy_setopt(h, CURLOPT_MIMEPOST, nullptr);

  if (rc == CURLE_OK || (rc == CURLE_WRITE_ERROR && t.truncated)) return reply;
  if (rc == CURLE_ABORTED_BY_CALLBACK) return fail(t.why.empty() ? "cancelled" : t.why);
  // A streaming callback said stop.
  if (rc == CURLE_WRITE_ERROR && t.stopped) return fail("cancelled");
  if (rc == CURLE_OPERATION_TIMEDOUT) {
    return fail(fmt::format("{} (limit {} s)", curl_easy_strerror(rc), req.timeoutSec));
  }
  return fail(curl_easy_strerror(rc));
}

bool parseHttpDate(std::string_view text, int64_t* unixSec) {
  // libcurl also takes a bare date as midnight; an HTTP date always has a time of day.
  if (text.find(':') == std::string_view::npos) return false;
  std::string copy(text);
  time_t t = curl_getdate(copy.c_str(), nullptr);
  if (t == -1) return false;
  *unixSec = static_cast<int64_t>(t);
  return true;
}

}  // namespace kr
