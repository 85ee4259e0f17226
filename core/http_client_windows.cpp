// The transport on WinHTTP: TLS, certificates and the proxy come from the system. Requests run
// in WinHTTP's asynchronous mode while the caller's thread waits for each step, so that a
// cancel or a time limit ends the wait at once: the caller closes the request and returns, and
// WinHTTP winds it down on its own threads. The session keeps connections open between calls.
#include "core/http_client.h"

#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <iomanip>
#include <locale>
#include <mutex>
#include <sstream>

#include <fmt/format.h>

#include "core/crypto.h"
#include "core/http_client_parts.h"
#include "core/tz.h"
#include "core/wide.h"

namespace kr {
namespace {

using Clock = std::chrono::steady_clock;
constexpr DWORD kPieceBytes = 256 * 1024;

// One request in flight, shared by the caller and WinHTTP's callback; whoever lets go last
// frees it, so the caller may give up on a step that WinHTTP is still working on.
struct Call {
  std::atomic<int> refs{2};  // the caller's and the request handle's
  std::mutex mu;
  std::condition_variable cv;
  // State below is protected by mu.
  bool done = false;  // the step under way has completed
  DWORD error = 0;    // its error; 0 when it succeeded
  DWORD bytes = 0;    // what a read brought
  // When the request's header went out; max() until then.
  Clock::time_point sentAt = Clock::time_point::max();
  // Memory WinHTTP reads from or writes to while a step is under way.
  std::string body;
  std::string piece = std::string(kPieceBytes, '\0');

  void release() {
    if (--refs == 0) delete this;
  }
  void sent() {
    std::lock_guard<std::mutex> lock(mu);
    if (sentAt == Clock::time_point::max()) sentAt = Clock::now();
    cv.notify_all();
  }
  void finish(DWORD err, DWORD count) {
    std::lock_guard<std::mutex> lock(mu);
    done = true;
    error = err;
    bytes = count;
    cv.notify_all();
  }
};

void CALLBACK onStatus(HINTERNET, DWORD_PTR context, DWORD status, LPVOID info, DWORD infoLen) {
  auto* call = reinterpret_cast<Call*>(context);
  if (!call) return;  // the connection handle's own notices
  switch (status) {
    case WINHTTP_CALLBACK_STATUS_REQUEST_SENT:
      call->sent();
      break;
    case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:
    case WINHTTP_CALLBACK_STATUS_WRITE_COMPLETE:
    case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE:
      call->finish(0, 0);
      break;
    case WINHTTP_CALLBACK_STATUS_READ_COMPLETE:
      call->finish(0, infoLen);
      break;
    case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR: {
      DWORD err = static_cast<WINHTTP_ASYNC_RESULT*>(info)->dwError;
      call->finish(err ? err : ERROR_WINHTTP_INTERNAL_ERROR, 0);
      break;
    }
    case WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING:
      call->release();
      break;
    default:
      break;
  }
}

// The process's session, opened on first use and kept: its connection pool is what lets the
// next request to the same server reuse a connection.
HINTERNET session() {
  static HINTERNET s = [] {
    HINTERNET h = WinHttpOpen(L"kalmorin-crm", WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY,
                              WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC);
    // Before Windows 8.1 (and in some Wine versions) only the older proxy setting exists.
    if (!h) {
      h = WinHttpOpen(L"kalmorin-crm", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                      WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC);
    }
    if (h) {
      WinHttpSetStatusCallback(h, onStatus,
                               WINHTTP_CALLBACK_FLAG_ALL_COMPLETIONS |
                                   WINHTTP_CALLBACK_FLAG_HANDLES |
                                   WINHTTP_CALLBACK_FLAG_SEND_REQUEST,
                               0);
    }
    return h;
  }();
  return s;
}

// The texts the Linux build gives for the same failures, so logs read alike on both systems.
std::string errorText(DWORD err) {
  switch (err) {
    case ERROR_WINHTTP_CANNOT_CONNECT:
      return "Couldn't connect to server";
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
      return "Couldn't resolve host name";
    case ERROR_WINHTTP_TIMEOUT:
      return "Timeout was reached";
    case ERROR_WINHTTP_CONNECTION_ERROR:
      return "Failure when receiving data from the peer";
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
    case ERROR_WINHTTP_HEADER_SIZE_OVERFLOW:
      return "Weird server reply";
    case ERROR_WINHTTP_REDIRECT_FAILED:
      return "Number of redirects hit maximum amount";
    case ERROR_WINHTTP_SECURE_FAILURE:
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
    case ERROR_WINHTTP_SECURE_INVALID_CA:
    case ERROR_WINHTTP_SECURE_CERT_REV_FAILED:
    case ERROR_WINHTTP_SECURE_CERT_REVOKED:
    case ERROR_WINHTTP_SECURE_INVALID_CERT:
    case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
      return fmt::format("SSL peer certificate or connection was not OK (WinHTTP {})", err);
    default:
      return fmt::format("WinHTTP error {}", err);
  }
}

// What one request waits for and when it gives up: the caller's overall limit and cancel flag,
// the limit on reaching the server (until the request's header has gone out) and the limit on
// the wait for the reply's header (from when the whole request has gone out).
class Waiter {
 public:
  Waiter(Call* call, const HttpRequest& req, bool secure, bool withBody) : call_(call), req_(req) {
    if (!withBody) bodySentAt_ = Clock::time_point::min();
    if (req.timeoutSec > 0) overall_ = start_ + std::chrono::seconds(req.timeoutSec);
    if (req.connectTimeoutSec > 0) {
      reachBy_ =
          start_ + std::chrono::seconds(req.connectTimeoutSec + (secure ? req.tlsTimeoutSec : 0));
    }
  }

  // Starts one step: `begin` calls WinHTTP and says whether the step is under way. Returns ""
  // when it completed without error; otherwise why not. After a step that a limit or a cancel
  // ended, the request is only closed.
  template <typename Begin>
  std::string step(Begin begin) {
    {
      std::lock_guard<std::mutex> lock(call_->mu);
      call_->done = false;
    }
    if (!begin()) return errorText(GetLastError());
    std::unique_lock<std::mutex> lock(call_->mu);
    for (;;) {
      if (call_->done) return call_->error ? errorText(call_->error) : "";
      auto now = Clock::now();
      if (req_.cancel && req_.cancel->load()) return "cancelled";
      Clock::time_point until = overall_;
      if (now >= overall_) return fmt::format("Timeout was reached (limit {} s)", req_.timeoutSec);
      // Until the request's header has gone out, the server has not been reached.
      if (call_->sentAt == Clock::time_point::max()) {
        if (now >= reachBy_)
          return fmt::format("no connection within {} s", req_.connectTimeoutSec);
        until = std::min(until, reachBy_);
      }
      // WinHTTP may wait for the reply's header inside the send step already.
      Clock::time_point headBy = headerBy();
      if (now >= headBy) return fmt::format("no reply header within {} s", req_.headerTimeoutSec);
      until = std::min(until, headBy);
      // A cancel flag has no notice of its own: look at it often.
      if (req_.cancel) until = std::min(until, now + std::chrono::milliseconds(50));
      call_->cv.wait_until(lock, until);
    }
  }

  // The body has gone out whole: the wait for the reply's header begins.
  void bodySent() { bodySentAt_ = Clock::now(); }
  void headerIn() { headerIn_ = true; }

  DWORD bytes() {
    std::lock_guard<std::mutex> lock(call_->mu);
    return call_->bytes;
  }

 private:
  // Requires call_->mu held.
  Clock::time_point headerBy() const {
    if (req_.headerTimeoutSec <= 0 || headerIn_) return Clock::time_point::max();
    Clock::time_point sent = std::max(bodySentAt_, call_->sentAt);
    if (sent == Clock::time_point::max()) return sent;
    return sent + std::chrono::seconds(req_.headerTimeoutSec);
  }

  Call* call_;
  const HttpRequest& req_;
  Clock::time_point start_ = Clock::now();
  Clock::time_point overall_ = Clock::time_point::max();
  Clock::time_point reachBy_ = Clock::time_point::max();
  // When the body went out: min() without a body, max() while it is still to be sent.
  Clock::time_point bodySentAt_ = Clock::time_point::max();
  bool headerIn_ = false;
};

// A multipart/form-data body and its boundary, as browsers write it.
std::string multipartBody(const std::vector<MultipartPart>& parts, std::string* boundary) {
  *boundary = "----kalmorin" + randHex(24);
  // Quotes and line breaks in names would end the header: escaped as browsers do.
  auto quoted = [](const std::string& s) {
    std::string out;
    for (char c : s) {
      if (c == '"')
        out += "%22";
      else if (c == '\r')
        out += "%0D";
      else if (c == '\n')
        out += "%0A";
      else
        out += c;
    }
    return out;
  };
  std::string body;
  for (const auto& p : parts) {
    body +=
        "--" + *boundary + "\r\nContent-Disposition: form-data; name=\"" + quoted(p.name) + "\"";
    if (!p.fileName.empty()) body += "; filename=\"" + quoted(p.fileName) + "\"";
    body += "\r\n";
    std::string type = p.contentType;
    if (type.empty() && !p.fileName.empty()) type = "application/octet-stream";
    if (!type.empty()) body += "Content-Type: " + type + "\r\n";
    body += "\r\n" + p.data + "\r\n";
  }
  body += "--" + *boundary + "--\r\n";
  return body;
}

// The final response's headers from WinHTTP's raw block (the status line dropped).
HttpHeaders replyHeaders(HINTERNET request) {
  DWORD size = 0;
  WinHttpQueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX,
                      WINHTTP_NO_OUTPUT_BUFFER, &size, WINHTTP_NO_HEADER_INDEX);
  std::wstring raw(size / sizeof(wchar_t) + 1, L'\0');
  if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX,
                           raw.data(), &size, WINHTTP_NO_HEADER_INDEX)) {
    return {};
  }
  raw.resize(size / sizeof(wchar_t));
  HttpHeaders headers;
  std::string text = narrow(raw);
  std::string_view rest = text;
  bool statusLine = true;
  while (!rest.empty()) {
    size_t eol = rest.find("\r\n");
    std::string_view line = rest.substr(0, eol);
    rest = eol == std::string_view::npos ? std::string_view() : rest.substr(eol + 2);
    if (statusLine) {
      statusLine = false;
      continue;
    }
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    headers.emplace_back(std::string(trimBlanks(line.substr(0, colon))),
                         std::string(trimBlanks(line.substr(colon + 1))));
  }
  return headers;
}

DWORD statusCode(HINTERNET request) {
  DWORD code = 0, size = sizeof code;
  WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                      WINHTTP_HEADER_NAME_BY_INDEX, &code, &size, WINHTTP_NO_HEADER_INDEX);
  return code;
}

// The handles of one request; closing them ends whatever WinHTTP still does for it.
struct Handles {
  HINTERNET connection = nullptr;
  HINTERNET request = nullptr;
  Call* call = new Call;
  bool requestHoldsCall = false;  // the request's closing notice will let go of its share
  ~Handles() {
    if (request) WinHttpCloseHandle(request);
    if (!requestHoldsCall) call->release();
    if (connection) WinHttpCloseHandle(connection);
    call->release();
  }
};

}  // namespace

HttpReply httpDo(const HttpRequest& req) {
  HttpReply reply;
  auto fail = [&](std::string_view why) {
    reply.status = 0;
    reply.error = fmt::format("{} {}: {}", req.method, addressForErrors(req.url), why);
    return reply;
  };
  if (req.cancel && req.cancel->load()) return fail("cancelled");
  std::string scheme, host;
  if (!urlSchemeHost(req.url, &scheme, &host))
    return fail("URL using bad/illegal format or missing URL");
  if (scheme != "http" && scheme != "https") return fail("Unsupported protocol");

  std::wstring url = widen(req.url.substr(0, req.url.find('#')));
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts)) {
    return fail("URL using bad/illegal format or missing URL");
  }
  std::wstring hostName(parts.lpszHostName, parts.dwHostNameLength);
  std::wstring object = std::wstring(parts.lpszUrlPath, parts.dwUrlPathLength) +
                        std::wstring(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (object.empty()) object = L"/";
  bool secure = parts.nScheme == INTERNET_SCHEME_HTTPS;

  if (!session()) return fail(errorText(GetLastError()));
  Handles h;
  h.connection = WinHttpConnect(session(), hostName.c_str(), parts.nPort, 0);
  if (!h.connection) return fail(errorText(GetLastError()));

  bool head = req.method == "HEAD";
  bool sendsBody = !head && (req.method == "POST" || !req.body.empty() || !req.parts.empty());
  std::wstring verb = widen(req.method);
  h.request =
      WinHttpOpenRequest(h.connection, verb.c_str(), object.c_str(), nullptr, WINHTTP_NO_REFERER,
                         WINHTTP_DEFAULT_ACCEPT_TYPES, secure ? WINHTTP_FLAG_SECURE : 0);
  if (!h.request) return fail(errorText(GetLastError()));
  Call* call = h.call;
  DWORD_PTR context = reinterpret_cast<DWORD_PTR>(call);
  if (!WinHttpSetOption(h.request, WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof context)) {
    return fail(errorText(GetLastError()));
  }
  h.requestHoldsCall = true;

  // No cookies kept between calls and no automatic sign-in: each call is what the caller sent.
  DWORD off = WINHTTP_DISABLE_COOKIES | WINHTTP_DISABLE_AUTHENTICATION;
  if (!req.followRedirects) off |= WINHTTP_DISABLE_REDIRECTS;
  WinHttpSetOption(h.request, WINHTTP_OPTION_DISABLE_FEATURE, &off, sizeof off);
  DWORD maxRedirects = 5;
  WinHttpSetOption(h.request, WINHTTP_OPTION_MAX_HTTP_AUTOMATIC_REDIRECTS, &maxRedirects,
                   sizeof maxRedirects);
  // WinHTTP's own limits stay off: the waits below apply the caller's.
  WinHttpSetTimeouts(h.request, 0, 0, 0, 0);

  std::string headerBlock;
  for (const auto& [k, v] : req.headers) headerBlock += k + ": " + v + "\r\n";
  if (sendsBody) {
    if (!req.parts.empty()) {
      std::string boundary;
      call->body = multipartBody(req.parts, &boundary);
      headerBlock += "Content-Type: multipart/form-data; boundary=" + boundary + "\r\n";
    } else {
      call->body = req.body;
    }
  }
  if (!headerBlock.empty()) {
    std::wstring wide = widen(headerBlock);
    if (!WinHttpAddRequestHeaders(h.request, wide.c_str(), static_cast<DWORD>(wide.size()),
                                  WINHTTP_ADDREQ_FLAG_ADD)) {
      return fail(errorText(GetLastError()));
    }
  }

  DWORD total = static_cast<DWORD>(call->body.size());
  Waiter wait(call, req, secure, total > 0);
  std::string why = wait.step([&] {
    return WinHttpSendRequest(h.request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA,
                              0, total, context);
  });
  for (size_t sent = 0; sent < call->body.size() && why.empty();) {
    DWORD n = static_cast<DWORD>(std::min<size_t>(kPieceBytes, call->body.size() - sent));
    why = wait.step(
        [&] { return WinHttpWriteData(h.request, call->body.data() + sent, n, nullptr); });
    sent += n;
  }
  if (!why.empty()) return fail(why);
  if (total > 0) wait.bodySent();
  why = wait.step([&] { return WinHttpReceiveResponse(h.request, nullptr); });
  if (!why.empty()) return fail(why);
  wait.headerIn();

  int status = static_cast<int>(statusCode(h.request));
  reply.headers = replyHeaders(h.request);
  if (req.onHead && !req.onHead(status, reply.headers)) return fail("cancelled");
  int64_t length = -1;
  std::string announced = reply.header("Content-Length");
  if (!announced.empty()) length = std::strtoll(announced.c_str(), nullptr, 10);

  while (!head) {
    why = wait.step(
        [&] { return WinHttpReadData(h.request, call->piece.data(), kPieceBytes, nullptr); });
    if (!why.empty()) return fail(why);
    DWORD n = wait.bytes();
    if (n == 0) break;
    std::string_view got(call->piece.data(), n);
    if (req.onBody) {
      if (!req.onBody(status, length, got)) return fail("cancelled");
      continue;
    }
    size_t max = req.maxBodyBytes;
    if (max > 0 && reply.body.size() + n > max) {
      reply.body.append(got.substr(0, max - reply.body.size()));
      reply.truncated = true;
      break;  // closing the request drops the rest
    }
    reply.body.append(got);
  }
  reply.status = status;
  return reply;
}

bool parseHttpDate(std::string_view text, int64_t* unixSec) {
  // WinHTTP's own reader takes any text with a date in it, so the standard library reads the
  // three forms HTTP allows: IMF-fixdate, RFC 850 and asctime.
  // Each form ends in a mark that the text gets too: a text that stops early then fails on
  // the mark instead of passing as a partial match.
  static constexpr const char* kForms[] = {"%a, %d %b %Y %H:%M:%S GMT|",
                                           "%A, %d-%b-%y %H:%M:%S GMT|", "%a %b %e %H:%M:%S %Y|"};
  std::string marked = std::string(trimBlanks(text)) + "|";
  for (const char* form : kForms) {
    std::istringstream in(marked);
    in.imbue(std::locale::classic());
    std::tm tm{};
    in >> std::get_time(&tm, form);
    if (in.fail() || in.peek() != std::char_traits<char>::eof()) continue;
    int year = tm.tm_year + 1900, month = tm.tm_mon + 1;
    if (tm.tm_mday > daysInMonth(year, month)) return false;
    *unixSec = daysFromCivil(year, month, tm.tm_mday) * 86400 + tm.tm_hour * 3600 + tm.tm_min * 60 +
               tm.tm_sec;
    return true;
  }
  return false;
}

}  // namespace kr
