// The tg:// link that opens a Telegram chat with a user name and a prepared message.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kr {

// "tg://resolve?domain=" + nick, and "&text=" + the trimmed text cut to 900 characters in
// query encoding when it is not blank; nothing when the nick is not a Telegram user name.
std::optional<std::string> telegramLink(std::string_view nick, std::string_view text);

// Query encoding as forms send it: letters, digits and "-_.~" stay, a space becomes "+",
// every other byte %XX.
std::string formEncode(std::string_view s);

}  // namespace kr
