// The shared validation patterns: attachment ids, hashtags, tokens, names, colours, logos.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kr {

// 24 lowercase hex digits, a point and an allowed extension.
bool isFileId(std::string_view s);
// Exactly `digits` lowercase hex digits.
bool isLowerHex(std::string_view s, size_t digits);
// The value of one hex digit of either case, or -1.
int hexValue(char c);
// "#" followed by letters, digits or underscores of any script, in order of appearance.
std::vector<std::string> findHashtags(std::string_view text);
// Every run of characters that are not letters, digits or "_" replaced by `with`.
std::string replaceNonWord(std::string_view text, std::string_view with);
// At least five digits, a colon, at least thirty of [A-Za-z0-9_-].
bool isBotToken(std::string_view s);
// A Telegram user name without "@": 3 to 32 of [A-Za-z0-9_].
bool isTgUsername(std::string_view s);
// "#" and six hex digits.
bool isColor(std::string_view s);
// A built-in logo "ops/<name>.png" or an uploaded image id.
bool isOperatorLogo(std::string_view s);

}  // namespace kr
