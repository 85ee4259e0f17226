// One HTTP request and its reply as every handler sees them, whatever server carried them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace kr {

// Header names compare without regard to letter case.
struct CaseLess {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const;
};
using Headers = std::multimap<std::string, std::string, CaseLess>;
// Query parameters, decoded.
using Params = std::multimap<std::string, std::string, std::less<>>;

// "%41b+c" -> "Ab c" (a plus is a space only in query text); a malformed escape stays as it is.
std::string decodePercent(std::string_view text, bool plusIsSpace);

struct Request {
  std::string method;
  std::string target;  // as sent: path and query
  std::string path;    // decoded, without the query (routes match the target's own segments)
  Headers headers;
  Params query;
  std::string body;
  std::string remoteAddr;  // the connection's peer, without brackets
  int remotePort = 0;
  // Came in through the local launcher's address (after its Host/Origin check): the app
  // window on this computer.
  bool localWindow = false;

  bool hasHeader(std::string_view name) const;
  // The first value of the header, "" when missing.
  std::string header(std::string_view name) const;
  bool hasQuery(std::string_view key) const;
  // The first value of the query parameter, "" when missing.
  std::string queryValue(std::string_view key) const;
};

// Where a streamed reply body goes: `write` is false once the peer is gone; a reply of unknown
// length ends with `done`.
struct BodySink {
  std::function<bool(const char* data, size_t size)> write;
  std::function<void()> done;
};
// Writes the next piece of a streamed body into the sink; false breaks the connection off.
using BodyProducer = std::function<bool(BodySink& sink)>;

struct Response {
  int status = 200;
  Headers headers;
  std::string body;
  // A streamed body instead of `body`: produced after the handler returned, so no lock of the
  // handler is held while a slow peer reads it.
  BodyProducer producer;
  std::optional<size_t> streamLength;  // none: sent in chunks until the producer says done
  std::function<void(bool complete)> onStreamEnd;

  bool hasHeader(std::string_view name) const;
  std::string header(std::string_view name) const;
  // Replaces every earlier value of the header.
  void setHeader(std::string_view name, std::string value);
  void removeHeader(std::string_view name);
  void setContent(std::string bytes, std::string_view contentType);
  // A body of `length` bytes (none: of unknown length) that `producer` writes piece by piece;
  // `onEnd` runs once the reply is over, sent whole or not.
  void setStream(std::optional<size_t> length, std::string_view contentType, BodyProducer producer,
                 std::function<void(bool complete)> onEnd = {});
  void redirect(std::string_view location, int status = 302);
};

}  // namespace kr
