// Unicode text rules: letters, digits, white space, lower case, character counts.
// The only module that talks to utf8proc; texts are UTF-8 in std::string.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kr {

// Code points of a UTF-8 text; an invalid byte becomes U+FFFD.
std::vector<char32_t> codePoints(std::string_view s);
std::string fromCodePoints(const std::vector<char32_t>& cps);
void appendUtf8(std::string* out, char32_t cp);
// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates).
bool isValidUtf8(std::string_view s);

bool isLetter(char32_t cp);  // any letter of any script
bool isNumber(char32_t cp);  // any number: decimal digits, letter numbers, other numbers
bool isSpace(char32_t cp);   // Unicode white space

// Number of characters (code points), not bytes.
size_t charCount(std::string_view s);
std::string toLower(std::string_view s);
// The first character in upper case, the rest unchanged.
std::string upperFirst(std::string_view s);
// White space removed from both ends.
std::string trimSpace(std::string_view s);
// Split at runs of white space and joined with single spaces.
std::string collapseSpaces(std::string_view s);
// The first n characters, and "…" when something was cut.
std::string cutChars(std::string_view s, size_t n);

}  // namespace kr
