// Outgoing HTTP(S) requests and HTTP dates. The only module that talks to the transport (libcurl,
// WinHTTP on Windows); callers see plain records and strings.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kr {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// One part of a multipart/form-data body.
struct MultipartPart {
  std::string name;
  std::string data;
  std::string fileName;     // non-empty: sent as a file part with this file name
  std::string contentType;  // empty: none for a plain part, application/octet-stream for a file
};

struct HttpRequest {
  // "HEAD" reads no body; "POST" (or any method given a body or parts) sends one.
  std::string method = "GET";
  std::string url;  // http:// or https:// only
  HttpHeaders headers;
  std::string body;
  // Non-empty: the body is multipart/form-data made of these parts, and `body` is ignored.
  std::vector<MultipartPart> parts;
  long timeoutSec = 30;  // the whole request, connection included
  bool followRedirects = false;
  // Non-zero: keep at most this many body bytes and stop reading there; the reply still counts
  // as a success, with `truncated` set.
  size_t maxBodyBytes = 0;
  // When set and it becomes true, the request ends soon with an error.
  const std::atomic<bool>* cancel = nullptr;
  // When set, the body is handed over piece by piece (up to 256 KiB each) instead of being kept
  // in `body`, with the reply's status and announced length (-1 when none). Returning false
  // stops the transfer, which then ends with the error "cancelled". For downloads to a file.
  std::function<bool(int status, int64_t length, std::string_view piece)> onBody;
  // When set, called once the final reply's status and headers are in, before any `onBody`;
  // returning false stops the transfer as `onBody` does. For replies passed on as they arrive.
  std::function<bool(int status, const HttpHeaders& headers)> onHead;
  // Non-zero: limits on reaching the server (TCP), on the TLS handshake after it (https only),
  // and on the wait for the reply's header once the request has been sent.
  long connectTimeoutSec = 0;
  long tlsTimeoutSec = 0;
  long headerTimeoutSec = 0;
};

struct HttpReply {
  int status = 0;  // 0 when no reply arrived
  std::string body;
  HttpHeaders headers;  // of the last response, in order of arrival
  bool truncated = false;
  // "" when a reply arrived, whatever its status; otherwise a short text naming the method and
  // the address without its query.
  std::string error;

  // Value of the first header of that name, compared without regard to case; "" when none.
  std::string header(std::string_view name) const;
};

// Performs one request. Safe to call from any number of threads at once; connections are
// kept open between calls and reused.
HttpReply httpDo(const HttpRequest& req);

// Reads an HTTP date in any of the three forms HTTP/1.1 allows (IMF-fixdate, RFC 850,
// asctime). False for anything else, including a bare date without a time of day.
bool parseHttpDate(std::string_view text, int64_t* unixSec);
// IMF-fixdate, e.g. "Sun, 06 Nov 1994 08:49:37 GMT".
std::string formatHttpDate(int64_t unixSec);

// Splits an absolute address into its lower-cased scheme and its host as written (without the
// port); false when it does not parse as an address.
bool urlSchemeHost(std::string_view url, std::string* scheme, std::string* host);

// The text percent-encoded for a query value: every byte but A-Z a-z 0-9 - . _ ~ as %XX.
std::string queryEscape(std::string_view text);

}  // namespace kr
