// utf8proc behind small functions of ours.
#include "core/text.h"

#include <utf8proc.h>

namespace kr {

// Each pass consumes at least one byte, so the loop ends on any input, and an empty text gives an
// empty vector.
std::vector<char32_t> codePoints(std::string_view s) {
  std::vector<char32_t> out;
  // The byte count is an upper bound, since a code point takes at least one byte.
  out.reserve(s.size());
  auto* p = reinterpret_cast<const utf8proc_uint8_t*>(s.data());
  utf8proc_ssize_t left = static_cast<utf8proc_ssize_t>(s.size());
  while (left > 0) {
    utf8proc_int32_t cp = 0;
    utf8proc_ssize_t n = utf8proc_iterate(p, left, &cp);
    // A negative result is a decoding error. Stepping over a single byte lets decoding resume at
    // the next one, so valid text after a broken byte is kept.
    if (n <= 0) {
      cp = 0xFFFD;
      n = 1;
    }
    out.push_back(static_cast<char32_t>(cp));
    p += n;
    left -= n;
  }
  return out;
}

void appendUtf8(std::string* out, char32_t cp) {
  // Four bytes is the longest UTF-8 form. For a value above 0x10FFFF the encoder returns 0 and
  // nothing is appended.
  utf8proc_uint8_t buf[4];
  utf8proc_ssize_t n = utf8proc_encode_char(static_cast<utf8proc_int32_t>(cp), buf);
  out->append(reinterpret_cast<char*>(buf), static_cast<size_t>(n));
}

bool isValidUtf8(std::string_view s) {
  const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(s.data());
  size_t i = 0;
  while (i < s.size()) {
    // ASCII bytes are complete characters, so they skip the decoder call.
    if (p[i] < 0x80) {
      ++i;
      continue;
    }
    utf8proc_int32_t cp = 0;
    utf8proc_ssize_t n = utf8proc_iterate(p + i, static_cast<utf8proc_ssize_t>(s.size() - i), &cp);
    if (n <= 0) return false;
    i += static_cast<size_t>(n);
  }
  return true;
}

std::string fromCodePoints(const std::vector<char32_t>& cps) {
  std::string out;
  out.reserve(cps.size());
  for (char32_t cp : cps) appendUtf8(&out, cp);
  return out;
}

static utf8proc_category_t category(char32_t cp) {
  return utf8proc_category(static_cast<utf8proc_int32_t>(cp));
}

// Combining marks are not in the list: an accent stored as its own code point is not a letter.
bool isLetter(char32_t cp) {
  switch (category(cp)) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO:
      return true;
    default:
      return false;
  }
}

bool isNumber(char32_t cp) {
  switch (category(cp)) {
    case UTF8PROC_CATEGORY_ND:
    case UTF8PROC_CATEGORY_NL:
    case UTF8PROC_CATEGORY_NO:
      return true;
    default:
      return false;
  }
}

bool isSpace(char32_t cp) {
  switch (cp) {
    case '\t': case '\n': case '\v': case '\f': case '\r': case ' ':
    // U+2028 and U+2029 have categories of their own, not ZS, so they must be listed here, as must
    // the control characters above.
    case 0x85: case 0xA0: case 0x2028: case 0x2029:
      return true;
    default:
      // White space up to 0xFF is listed above, so the category lookup is needed only beyond it,
      // for example for U+2003.
      return cp > 0xFF && category(cp) == UTF8PROC_CATEGORY_ZS;
  }
}

size_t charCount(std::string_view s) { return codePoints(s).size(); }

std::string toLower(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char32_t cp : codePoints(s)) {
    // The mapping is one code point to one, so the character count is kept, though the byte length
    // may change.
    appendUtf8(&out, static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(cp))));
  }
  return out;
}

std::string upperFirst(std::string_view s) {
  auto cps = codePoints(s);
  if (cps.empty()) return "";
  cps[0] = static_cast<char32_t>(utf8proc_toupper(static_cast<utf8proc_int32_t>(cps[0])));
  return fromCodePoints(cps);
}

std::string trimSpace(std::string_view s) {
  auto cps = codePoints(s);
  size_t b = 0, e = cps.size();
  while (b < e && isSpace(cps[b])) b++;
  while (e > b && isSpace(cps[e - 1])) e--;
  // For a blank text b meets e, and the empty range gives "".
  return fromCodePoints(std::vector<char32_t>(cps.begin() + b, cps.begin() + e));
}

std::string collapseSpaces(std::string_view s) {
  std::string out;
  bool gap = false;
  for (char32_t cp : codePoints(s)) {
    if (isSpace(cp)) {
      // White space is only remembered here and written before the next character. Leading white
      // space leaves gap false and trailing white space is never written, so " a  b " becomes "a
      // b".
      gap = !out.empty();
      continue;
    }
    if (gap) out.push_back(' ');
    gap = false;
    appendUtf8(&out, cp);
  }
  return out;
}

std::string cutChars(std::string_view s, size_t n) {
  auto cps = codePoints(s);
  // A text that fits is returned byte for byte. Otherwise the mark comes on top of the n
  // characters: "Привет" cut to 3 gives "При…", four characters.
  if (cps.size() <= n) return std::string(s);
  cps.resize(n);
  return fromCodePoints(cps) + "…";
}

}  // namespace kr
