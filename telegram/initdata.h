// Checking the sign-in data that Telegram hands to a Mini App.
#pragma once

#include <cstdint>
#include <string_view>

namespace kr {

// Telegram's published check of web-app init data against the running bot's token; on success
// the Telegram user id. Signed within the last 24 hours; a user id of 0 fails.
bool checkInitData(std::string_view initData, int64_t* userId);
// The same check against a given token and clock (Unix seconds).
bool checkInitDataWith(std::string_view initData, std::string_view botToken, int64_t nowSec,
                       int64_t* userId);

}  // namespace kr
