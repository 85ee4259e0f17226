/*
 * Fills in responses: JSON values, errors and the header that names a download. Both error paths
 * end in jsonError, replyError after turning the failure's kind into a status code.
 */
#include "server/reply.h"

namespace kr {

namespace {
constexpr const char* kJSONType = "application/json; charset=utf-8";

bool keptInPathSegment(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("@-_.~$&+:=").find(static_cast<char>(c)) != std::string_view::npos;
}
}  // namespace

void writeJSON(Response& res, const json& value) {
  res.setHeader("Cache-Control", "no-store");
  res.setContent(dumpJSON(value) + "\n", kJSONType);
}

// Takes the text by value so that a caller can move a long list in and the newline is added to
// that same buffer.
void writeJSONText(Response& res, std::string encoded) {
  res.setHeader("Cache-Control", "no-store");
  res.setContent(std::move(encoded) + "\n", kJSONType);
}

void writeJSON(Response& res, const ojson& value) {
  res.setHeader("Cache-Control", "no-store");
  res.setContent(dumpJSON(value) + "\n", kJSONType);
}

void jsonError(Response& res, int status, std::string_view message) {
  res.status = status;
  json body = {{"error", std::string(message)}};
  res.setContent(dumpJSON(body) + "\n", kJSONType);
}

void replyError(Response& res, const Status& failure) {
  int code = 500;
  switch (failure.fault) {
    case Fault::none:
      // No failure means nothing to report, so the response is left untouched.
      return;
    case Fault::badInput:
      code = 400;
      break;
    case Fault::forbidden:
      code = 403;
      break;
    case Fault::notFound:
      code = 404;
      break;
    case Fault::conflict:
      code = 409;
      break;
    case Fault::tooMany:
      code = 429;
      break;
    case Fault::storage:
      code = 500;
      break;
    case Fault::unavailable:
      code = 503;
      break;
  }
  jsonError(res, code, failure.message);
}

// The name is escaped byte by byte, so each byte of a multi-byte UTF-8 character gets its own
// escape: "é" becomes "%C3%A9" and a space "%20". The plain name is inserted as given.
std::string contentDisposition(std::string_view kind, std::string_view name,
                               std::string_view asciiName) {
  std::string out(kind);
  if (!asciiName.empty()) out += "; filename=\"" + std::string(asciiName) + "\"";
  out += "; filename*=UTF-8''";
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (char ch : name) {
    // Where char is signed, bytes from 0x80 up are negative and would index kHex out of range.
    auto c = static_cast<unsigned char>(ch);
    if (keptInPathSegment(c)) {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

}  // namespace kr
