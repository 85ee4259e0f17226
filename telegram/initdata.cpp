/*
 * Verifies signed Mini App data in a fixed order: unescape the query into a map, take out `hash`,
 * rebuild the signed text from the rest, compare signatures, and only then read the age and the
 * user id. Failure at any step returns false.
 */
#include "telegram/initdata.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <string>

#include "core/crypto.h"
#include "core/json.h"
#include "core/json_parse.h"
#include "core/patterns.h"
#include "core/tz.h"
#include "telegram/bot_state.h"

namespace kr {
namespace {

// Query-string unescaping: "+" is a space; a broken "%" escape fails.
bool unescape(std::string_view s, std::string* out) {
  out->clear();
  for (size_t i = 0; i < s.size(); i++) {
    if (s[i] == '+') {
      out->push_back(' ');
    } else if (s[i] == '%') {
      // Two characters must follow the "%": "%3A" gives 3*16+10 = 58, a colon, while "%3" at the
      // end fails.
      if (i + 2 >= s.size()) return false;
      int hi = hexValue(s[i + 1]), lo = hexValue(s[i + 2]);
      if (hi < 0 || lo < 0) return false;
      out->push_back(static_cast<char>(hi * 16 + lo));
      i += 2;
    } else {
      out->push_back(s[i]);
    }
  }
  return true;
}

// Key -> first value; false when a pair does not unescape or a ";" separates pairs.
bool parseQuery(std::string_view q, std::map<std::string, std::string>* out) {
  while (!q.empty()) {
    size_t amp = q.find('&');
    std::string_view pair = q.substr(0, amp);
    q = amp == std::string_view::npos ? std::string_view() : q.substr(amp + 1);
    if (pair.empty()) continue;
    // Tested before unescaping, so a ";" written as "%3B" is still accepted.
    if (pair.find(';') != std::string_view::npos) return false;
    size_t eq = pair.find('=');
    std::string key, value;
    // Without "=" the whole pair becomes the key and the value stays empty.
    if (!unescape(pair.substr(0, eq), &key)) return false;
    if (eq != std::string_view::npos && !unescape(pair.substr(eq + 1), &value)) return false;
    out->emplace(key, value);  // keeps the first value of a repeated key
  }
  return true;
}

// The whole text must be a number: "", "12x" and an overflowing value give 0, which as `auth_date`
// is far too old to pass.
int64_t parseDecimal(const std::string& s) {
  int64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  return ec == std::errc() && p == s.data() + s.size() ? v : 0;
}

}  // namespace

bool checkInitDataWith(std::string_view initData, std::string_view botToken, int64_t nowSec,
                       int64_t* userId) {
  if (botToken.empty() || initData.empty()) return false;
  std::map<std::string, std::string> fields;
  if (!parseQuery(initData, &fields)) return false;
  auto h = fields.find("hash");
  if (h == fields.end()) return false;
  std::string hash = h->second;
  fields.erase(h);
  std::string check;
  // Telegram signs the fields sorted by key and joined by line feeds, for example "auth_date=…",
  // "query_id=…", "user=…". std::map supplies that order; an unordered container would break the
  // check.
  for (const auto& [key, value] : fields) {
    if (!check.empty()) check.push_back('\n');
    check += key + "=" + value;
  }
  std::string secret = hmacSha256("WebAppData", botToken);
  if (!equalConstantTime(toHex(hmacSha256(secret, check)), hash)) return false;
  int64_t authDate = fields.count("auth_date") ? parseDecimal(fields["auth_date"]) : 0;
  // An age of exactly 86400 seconds still passes. A date ahead of our clock gives a negative age
  // and passes as well.
  if (nowSec - authDate > 86400) return false;
  json user = parseJSON(fields["user"]);
  if (user.is_discarded() || !user.is_object()) return false;
  auto id = user.find("id");
  // An id given as a string or a fraction is refused.
  if (id == user.end() || !id->is_number_integer()) return false;
  *userId = id->get<int64_t>();
  // The id is written even when it is 0, so callers must go by the return value.
  return *userId != 0;
}

bool checkInitData(std::string_view initData, int64_t* userId) {
  return checkInitDataWith(initData, botToken(), nowMs() / 1000, userId);
}

}  // namespace kr
