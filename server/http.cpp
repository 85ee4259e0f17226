/*
 * Implements the request and reply objects: percent decoding, lookups in the header and query
 * multimaps, and the setters that keep a reply consistent. Header lookups go through the caseless
 * ordering, while query keys match exactly. A reply carries either a whole body or a producer, and
 * setting one clears the other.
 */
#include "server/http.h"
#include "core/patterns.h"

#include <algorithm>

namespace kr {
namespace {

// Works on unsigned bytes and changes only A to Z ('A', 65, becomes 97), so the header order does
// not depend on the locale or on char being signed.
unsigned char lowerAscii(char c) {
  auto u = static_cast<unsigned char>(c);
  return u >= 'A' && u <= 'Z' ? static_cast<unsigned char>(u + 32) : u;
}

}  // namespace

std::string decodePercent(std::string_view text, bool plusIsSpace) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); i++) {
    char c = text[i];
    // Both digits must lie inside the text: "%41" gives 4 * 16 + 1 = 65, 'A', while a trailing
    // "%4" is copied as it stands.
    if (c == '%' && i + 2 < text.size()) {
      int hi = hexValue(text[i + 1]), lo = hexValue(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        // The loop's own step passes the third character. Decoded bytes are not scanned again, so
        // "%2541" becomes "%41" and not "A".
        i += 2;
        continue;
      }
    }
    out += plusIsSpace && c == '+' ? ' ' : c;
  }
  return out;
}

bool CaseLess::operator()(std::string_view a, std::string_view b) const {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](char x, char y) { return lowerAscii(x) < lowerAscii(y); });
}

bool Request::hasHeader(std::string_view name) const {
  return headers.find(name) != headers.end();
}

std::string Request::header(std::string_view name) const {
  auto it = headers.find(name);
  return it == headers.end() ? std::string() : it->second;
}

bool Request::hasQuery(std::string_view key) const {
  return query.find(key) != query.end();
}

std::string Request::queryValue(std::string_view key) const {
  auto it = query.find(key);
  return it == query.end() ? std::string() : it->second;
}

bool Response::hasHeader(std::string_view name) const {
  return headers.find(name) != headers.end();
}

std::string Response::header(std::string_view name) const {
  auto it = headers.find(name);
  return it == headers.end() ? std::string() : it->second;
}

void Response::setHeader(std::string_view name, std::string value) {
  // The map allows repeated names, so emplacing alone would add a second value. Removal ignores
  // case: setting "content-type" also drops "Content-Type".
  removeHeader(name);
  headers.emplace(std::string(name), std::move(value));
}

void Response::removeHeader(std::string_view name) {
  auto [from, to] = headers.equal_range(name);
  headers.erase(from, to);
}

void Response::setContent(std::string bytes, std::string_view contentType) {
  body = std::move(bytes);
  // A producer left from an earlier setStream would otherwise be sent instead of this body.
  producer = nullptr;
  streamLength.reset();
  setHeader("Content-Type", std::string(contentType));
}

void Response::setStream(std::optional<size_t> length, std::string_view contentType,
                         BodyProducer produce, std::function<void(bool complete)> onEnd) {
  body.clear();
  producer = std::move(produce);
  streamLength = length;
  onStreamEnd = std::move(onEnd);
  // An empty type leaves any Content-Type set earlier in place.
  if (!contentType.empty()) setHeader("Content-Type", std::string(contentType));
}

void Response::redirect(std::string_view location, int code) {
  status = code;
  setHeader("Location", std::string(location));
}

}  // namespace kr
