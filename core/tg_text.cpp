/*
 * Turns client fields, numbers and dates into the short pieces that messages are built from. A
 * price is normalised by readDecimal, whose shape check is isDecimalText, then rounded and passed
 * to groupDigits. Trimming and cutting rest on core/text and so work on code points, while the
 * digit filter and the HTML escape work byte by byte.
 */
#include "core/tg_text.h"
#include "core/settings.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "core/client.h"
#include "core/json_fields.h"
#include "core/text.h"
#include "core/tz.h"

namespace kr {
namespace {

// Guards strtod, which would also take "inf", "nan", hexadecimal and a number followed by other
// text. Accepts an optional sign, digits with at most one point, and an optional exponent: "5."
// and ".5" pass, "." and "1e" do not.
bool isDecimalText(std::string_view s) {
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) i++;
  size_t digits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') i++, digits++;
  if (i < s.size() && s[i] == '.') {
    i++;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') i++, digits++;
  }
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    i++;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) i++;
    size_t exp = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') i++, exp++;
    if (exp == 0) return false;
  }
  return i == s.size();
}

}  // namespace

int64_t botNowMs() {
  // The shift is added to the running clock, so the bot's time keeps advancing from wherever the
  // shift puts it.
  return nowMs() + settings().botClockShiftMs;
}

std::string today() {
  return zoneDate(botNowMs());
}

std::string agentOf(const json& client) {
  std::string a = trimSpace(textAt(client, "agent"));
  return a.empty() ? "Без агента" : a;
}

std::string onlyDigits(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c >= '0' && c <= '9') out.push_back(c);
  }
  return out;
}

std::string cut(std::string_view text, size_t n) {
  return cutChars(text, n);
}

std::string firstLine(std::string_view text) {
  // Trimming comes first, so a leading line break does not make the first line empty.
  std::string t = trimSpace(text);
  size_t nl = t.find_first_of("\r\n");
  return nl == std::string::npos ? t : t.substr(0, nl);
}

std::string firstWord(std::string_view text) {
  std::vector<char32_t> word;
  for (char32_t cp : codePoints(trimSpace(text))) {
    if (isSpace(cp)) break;
    word.push_back(cp);
  }
  return fromCodePoints(word);
}

std::string groupDigits(int64_t n) {
  std::string digits = std::to_string(n);
  std::string out;
  for (size_t i = 0; i < digits.size(); i++) {
    // Counts the digits still to come: in "1234567" a space goes in at i = 1 (six left) and at i =
    // 4 (three left). The i > 0 test keeps "150" from starting with one.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += "\u00a0";
    out.push_back(digits[i]);
  }
  return out;
}

bool readDecimal(std::string_view text, double* out) {
  std::string s;
  for (char32_t cp : codePoints(text)) {
    if (isSpace(cp) || cp == 0xA0) continue;
    // A comma is always the decimal mark, not a group separator: "1 500,5" becomes "1500.5", and
    // "1,500" reads as 1.5.
    appendUtf8(&s, cp == ',' ? U'.' : cp);
  }
  if (!isDecimalText(s)) return false;
  *out = std::strtod(s.c_str(), nullptr);
  // A number too large for a double, such as "1e999", becomes infinity and is refused. By then
  // *out has been written, so callers must go by the result.
  return std::isfinite(*out);
}

std::string priceText(const json& client, const char* key) {
  std::string value = trimSpace(textAt(client, key));
  if (value.empty()) return "";
  std::string currency = textAt(client, "currency");
  if (currency.empty()) currency = "$";
  double v = 0;
  std::string number = value;
  // Adding 0.5 before the cast rounds 1500.5 to 1501. A text that is not a number stays as typed.
  if (readDecimal(value, &v)) number = groupDigits(static_cast<int64_t>(v + 0.5));
  // These two signs go in front without a space; any other currency follows the amount, even when
  // that is a word: "договорная ₽".
  if (currency == "$" || currency == "€") return currency + number;
  return number + " " + currency;
}

std::string html(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Going byte by byte cannot split a character, because the bytes of a multi-byte UTF-8 sequence
  // are all 0x80 or above.
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '\'':
        out += "&#39;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&#34;";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

std::string dmy(std::string_view d) {
  // Only the length is checked, not that the characters are digits and dashes.
  if (d.size() != 10) return std::string(d);
  return std::string(d.substr(8, 2)) + "." + std::string(d.substr(5, 2)) + "." +
         std::string(d.substr(0, 4));
}

std::string_view plural(int64_t n, std::string_view one, std::string_view few,
                        std::string_view many) {
  int64_t m100 = n % 100, m10 = n % 10;
  // Tested before the last digit, or 11 to 14 would take the forms of 1 to 4: 111 gives 11 here
  // and so many, while 21 goes on to one.
  if (m100 >= 11 && m100 <= 19) return many;
  if (m10 == 1) return one;
  if (m10 >= 2 && m10 <= 4) return few;
  return many;
}

}  // namespace kr
