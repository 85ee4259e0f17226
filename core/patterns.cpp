// Hand-written matchers: std::regex knows no Unicode classes, and these shapes are simple.
#include "core/patterns.h"

#include <algorithm>
#include <array>

#include "core/text.h"

namespace kr {
namespace {

bool isLowerHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}
bool isHex(char c) {
  return hexValue(c) >= 0;
}
bool isAsciiAlnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isWordChar(char32_t cp) {
  return cp == '_' || isLetter(cp) || isNumber(cp);
}

// 24 lowercase hex digits, a point, then one of the extensions.
bool hexIdWithExt(std::string_view s, std::initializer_list<std::string_view> exts) {
  // 26 is the 24 digits, the point and at least one extension character; checking the size first
  // keeps s[24] in range.
  if (s.size() < 26 || s[24] != '.') return false;
  if (!std::all_of(s.begin(), s.begin() + 24, isLowerHex)) return false;
  std::string_view ext = s.substr(25);
  return std::find(exts.begin(), exts.end(), ext) != exts.end();
}

}  // namespace

// The extension is compared exactly, so "JPG" in capitals does not pass.
bool isFileId(std::string_view s) {
  return hexIdWithExt(s,
                      {"jpg", "png", "webp", "gif", "pdf", "docx", "xlsx", "doc", "xls", "heic"});
}

std::vector<std::string> findHashtags(std::string_view text) {
  std::vector<std::string> out;
  auto cps = codePoints(text);
  for (size_t i = 0; i < cps.size(); i++) {
    if (cps[i] != '#') continue;
    size_t j = i + 1;
    while (j < cps.size() && isWordChar(cps[j])) j++;
    // A "#" with no word character after it gives no tag, so "##a" yields just "#a".
    if (j > i + 1) {
      out.push_back(fromCodePoints(std::vector<char32_t>(cps.begin() + i, cps.begin() + j)));
      // Steps back one because the loop's i++ follows; in "#a#b" the second "#" is then still seen
      // and starts its own tag.
      i = j - 1;
    }
  }
  return out;
}

// A run gives one replacement however long it is, also at the start or end: "a, b!" with "_"
// becomes "a_b_".
std::string replaceNonWord(std::string_view text, std::string_view with) {
  std::string out;
  bool inRun = false;
  for (char32_t cp : codePoints(text)) {
    if (isWordChar(cp)) {
      appendUtf8(&out, cp);
      inRun = false;
    } else if (!inRun) {
      out.append(with);
      inRun = true;
    }
  }
  return out;
}

bool isBotToken(std::string_view s) {
  // Splits at the first colon; a second one would land in the key, whose character set refuses it.
  size_t colon = s.find(':');
  if (colon == std::string_view::npos || colon < 5) return false;
  std::string_view id = s.substr(0, colon), key = s.substr(colon + 1);
  if (!std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
  return key.size() >= 30 && std::all_of(key.begin(), key.end(), [](char c) {
           return isAsciiAlnum(c) || c == '_' || c == '-';
         });
}

bool isTgUsername(std::string_view s) {
  return s.size() >= 3 && s.size() <= 32 &&
         std::all_of(s.begin(), s.end(), [](char c) { return isAsciiAlnum(c) || c == '_'; });
}

bool isColor(std::string_view s) {
  return s.size() == 7 && s[0] == '#' && std::all_of(s.begin() + 1, s.end(), isHex);
}

bool isOperatorLogo(std::string_view s) {
  if (s.starts_with("ops/")) {
    std::string_view rest = s.substr(4);
    // The size test refuses "ops/.png", whose name would be empty.
    if (!rest.ends_with(".png") || rest.size() <= 4) return false;
    std::string_view name = rest.substr(0, rest.size() - 4);
    return std::all_of(name.begin(), name.end(), [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    });
  }
  return hexIdWithExt(s, {"png", "jpg", "webp", "gif"});
}

// The lambda picks the one-character overload; the bare name would be ambiguous to all_of here, as
// this function shares it.
bool isLowerHex(std::string_view s, size_t digits) {
  return s.size() == digits &&
         std::all_of(s.begin(), s.end(), [](char c) { return isLowerHex(c); });
}

// Letters count on from ten: 'c' is 2 past 'a', so 12. isHex relies on the negative result for
// anything else.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace kr
