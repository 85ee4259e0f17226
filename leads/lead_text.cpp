// Lead hashtags and lead time stamps.
#include "leads/lead_text.h"

#include "core/patterns.h"
#include "core/text.h"
#include "core/tz.h"

namespace kr {
namespace {

// Only the ends are trimmed, so "__snake_case__" gives "snake_case". Text of underscores alone has
// no first other character and returns "" before the length is worked out.
std::string trimUnderscores(std::string_view s) {
  size_t b = s.find_first_not_of('_');
  if (b == std::string_view::npos) return "";
  size_t e = s.find_last_not_of('_');
  return std::string(s.substr(b, e - b + 1));
}

// Reads exactly n decimal digits at *pos.
bool readDigits(std::string_view s, size_t* pos, size_t n, int* out) {
  // *pos and *out are written only after all n characters have passed, so a failed read leaves
  // both as they were.
  if (*pos + n > s.size()) return false;
  int v = 0;
  for (size_t i = 0; i < n; i++) {
    char c = s[*pos + i];
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  *pos += n;
  *out = v;
  return true;
}

// A failed try leaves the position alone, so parseStamp can test for 'Z' and then look for a sign
// at the same place.
bool readChar(std::string_view s, size_t* pos, char c) {
  if (*pos >= s.size() || s[*pos] != c) return false;
  (*pos)++;
  return true;
}

// noColon reads "+0500"; rfc3339 reads "+05:00" or "Z".
enum class Offset { noColon, rfc3339 };

// "YYYY-MM-DDTHH:MM:SS", optional fraction of a second, then the offset in the given form;
// the whole text must be read.
bool parseStamp(std::string_view s, Offset form, int64_t* out) {
  size_t p = 0;
  int y, mo, d, h, mi, sec;
  if (!readDigits(s, &p, 4, &y) || !readChar(s, &p, '-') || !readDigits(s, &p, 2, &mo) ||
      !readChar(s, &p, '-') || !readDigits(s, &p, 2, &d) || !readChar(s, &p, 'T') ||
      !readDigits(s, &p, 2, &h) || !readChar(s, &p, ':') || !readDigits(s, &p, 2, &mi) ||
      !readChar(s, &p, ':') || !readDigits(s, &p, 2, &sec)) {
    return false;
  }
  // The fraction is skipped, not rounded: "05:15:00.250Z" is the same second as "05:15:00Z". A dot
  // with no digit after it is refused.
  if (p < s.size() && s[p] == '.') {
    size_t start = ++p;
    while (p < s.size() && s[p] >= '0' && s[p] <= '9') p++;
    if (p == start) return false;
  }
  int offset = 0;
  if (form == Offset::rfc3339 && readChar(s, &p, 'Z')) {
    offset = 0;
  } else {
    if (p >= s.size() || (s[p] != '+' && s[p] != '-')) return false;
    int sign = s[p++] == '-' ? -1 : 1;
    int oh, om;
    if (!readDigits(s, &p, 2, &oh)) return false;
    if (form == Offset::rfc3339 && !readChar(s, &p, ':')) return false;
    if (!readDigits(s, &p, 2, &om) || oh > 23 || om > 59) return false;
    // The offset is subtracted from the local time: "+0500" is 18000 seconds, so 10:15 becomes
    // 05:15 UTC.
    offset = sign * (oh * 3600 + om * 60);
  }
  // The month must be checked before daysInMonth is asked about it. Text left over, even one
  // space, also refuses the stamp.
  if (p != s.size() || mo < 1 || mo > 12 || d < 1 || h > 23 || mi > 59 || sec > 59) return false;
  // 2025-02-30 is not a date.
  if (d > daysInMonth(y, mo)) return false;
  *out = daysFromCivil(y, mo, d) * 86400 + h * 3600 + mi * 60 + sec - offset;
  return true;
}

}  // namespace

std::string toTag(std::string_view text) {
  std::string tag = trimUnderscores(replaceNonWord(trimSpace(text), "_"));
  // The length is counted and cut in code points, so a two-byte Cyrillic letter is not split.
  auto cps = codePoints(tag);
  if (cps.size() > 30) {
    cps.resize(30);
    tag = fromCodePoints(cps);
  }
  return tag.empty() ? "" : "#" + tag;
}

int64_t parseMetaTime(std::string_view text) {
  int64_t t = 0;
  if (parseStamp(text, Offset::noColon, &t) || parseStamp(text, Offset::rfc3339, &t)) return t;
  return nowMs() / 1000;
}

}  // namespace kr
