// The parts of the HTTP client that do not depend on the transport: reply headers, error
// addresses, writing HTTP dates, address splitting and query escaping. The transports
// (http_client_curl.cpp, http_client_windows.cpp) also read HTTP dates, with their library.
#include "core/http_client.h"

#include "core/http_client_parts.h"
#include "core/tz.h"

#include <array>

#include <fmt/format.h>

namespace kr {

// Folds only ASCII A-Z, whatever the locale; other bytes must match exactly.
bool equalsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Returns a view into the caller's text, so that text must outlive it. Blank-only input gives an
// empty view, which is how the curl transport recognises the line that ends a header block.
std::string_view trimBlanks(std::string_view s) {
  const char* blanks = " \t\r\n";
  size_t b = s.find_first_not_of(blanks);
  if (b == std::string_view::npos) return {};
  size_t e = s.find_last_not_of(blanks);
  return s.substr(b, e - b + 1);
}

bool hasHeader(const HttpHeaders& headers, std::string_view name) {
  for (const auto& [k, v] : headers) {
    if (equalsNoCase(k, name)) return true;
  }
  return false;
}

// Drops the query, the fragment and any user name and password, so that error texts do not carry
// them: "u:p@h/x?q" becomes "h/x". The query goes first, so a slash or "@" inside it cannot be
// mistaken for part of the host.
std::string addressForErrors(std::string_view url) {
  size_t cut = url.find_first_of("?#");
  if (cut != std::string_view::npos) url = url.substr(0, cut);
  size_t scheme = url.find("://");
  size_t hostStart = scheme == std::string_view::npos ? 0 : scheme + 3;
  size_t hostEnd = url.find('/', hostStart);
  if (hostEnd == std::string_view::npos) hostEnd = url.size();
  // Searches backwards from the end of the host, so an "@" in the path is ignored and a password
  // that itself holds "@" is removed whole.
  size_t at = url.rfind('@', hostEnd);
  if (at == std::string_view::npos || at < hostStart) return std::string(url);
  return std::string(url.substr(0, hostStart)) + std::string(url.substr(at + 1));
}

// A header sent with an empty value also gives ""; hasHeader tells the two cases apart.
std::string HttpReply::header(std::string_view name) const {
  for (const auto& [k, v] : headers) {
    if (equalsNoCase(k, name)) return v;
  }
  return "";
}

namespace {

// Indexed directly by CivilTime's weekday, so Sunday must be 0. The names are fixed in English, as
// HTTP dates require in any locale.
constexpr std::array<const char*, 7> kDays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

}  // namespace

std::string formatHttpDate(int64_t unixSec) {
  CivilTime c = civilFromUnix(unixSec);
  return fmt::format("{}, {:02} {} {:04} {:02}:{:02}:{:02} GMT", kDays[c.weekday], c.day,
                     kMonths[c.month - 1], c.year, c.hour, c.minute, c.second);
}

// The outputs are written only after every check has passed, so on false they keep their old
// values.
bool urlSchemeHost(std::string_view url, std::string* scheme, std::string* host) {
  auto isAlpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  size_t sep = url.find("://");
  if (sep == std::string_view::npos || sep == 0 || !isAlpha(url[0])) return false;
  for (char c : url.substr(0, sep)) {
    if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') return false;
  }
  std::string_view rest = url.substr(sep + 3);
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  size_t at = authority.rfind('@');
  // Drops the user name and password. The last "@" counts, since a password may hold one too.
  if (at != std::string_view::npos) authority.remove_prefix(at + 1);
  std::string_view name, port;
  if (authority.starts_with('[')) {
    // An IPv6 literal keeps its brackets.
    size_t close = authority.find(']');
    if (close == std::string_view::npos) return false;
    // "[::1]:8080" splits into the name "[::1]" and the rest ":8080"; only a colon or nothing may
    // follow the bracket.
    name = authority.substr(0, close + 1);
    std::string_view after = authority.substr(close + 1);
    if (!after.empty() && !after.starts_with(':')) return false;
    port = after.empty() ? after : after.substr(1);
    for (char c : name.substr(1, name.size() - 2)) {
      if (!isDigit(c) && !(c >= 'a' && c <= 'f') && !(c >= 'A' && c <= 'F') && c != ':' &&
          c != '.') {
        return false;
      }
    }
  } else {
    size_t colon = authority.rfind(':');
    // Without a colon the position is npos, and substr then takes the whole authority as the name.
    name = authority.substr(0, colon);
    port = colon == std::string_view::npos ? std::string_view() : authority.substr(colon + 1);
    // Read as unsigned so that bytes of UTF-8 letters are 0x80 and above and pass the check; as
    // signed values they would be negative.
    for (unsigned char c : name) {
      // Letters (any script), digits and the few marks a host name may hold.
      if (c < 0x80 && !isAlpha(static_cast<char>(c)) && !isDigit(static_cast<char>(c)) &&
          c != '-' && c != '.' && c != '_' && c != '~') {
        return false;
      }
    }
  }
  // At most five digits keep the number below at 99999 or less, so it cannot overflow before the
  // range check. An empty port, as in "host:", is accepted.
  if (name.empty() || port.size() > 5) return false;
  int portNumber = 0;
  for (char c : port) {
    if (!isDigit(c)) return false;
    portNumber = portNumber * 10 + (c - '0');
  }
  if (portNumber > 65535) return false;
  scheme->assign(url.substr(0, sep));
  for (char& c : *scheme) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  host->assign(name);
  return true;
}

std::string queryEscape(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  // Works on bytes, not characters: a space becomes "%20" and the two-byte letter "К" becomes
  // "%D0%9A". The bytes must be unsigned, or the shift below could give a negative index into
  // kHex.
  for (unsigned char c : text) {
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                 c == '-' || c == '.' || c == '_' || c == '~';
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace kr
