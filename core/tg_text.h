// Text functions shared by every bot message: dates in the fixed zone, names, digits, cut texts,
// grouped numbers, money and the HTML escape of inserted values.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/json.h"

namespace kr {

// The clock of the bot's dates and of its scheduler: the system clock, or, when the test-only
// setting KR_BOT_CLOCK holds "YYYY-MM-DD HH:MM:SS" (fixed zone), a clock that starts there when
// the process starts and runs on from it.
int64_t botNowMs();

// The current date in the fixed zone (UTC+5), YYYY-MM-DD.
std::string today();
// The trimmed `agent` of the client, or "Без агента".
std::string agentOf(const json& client);
// The ASCII digits of the text, in order.
std::string onlyDigits(std::string_view text);
// At most n characters, and "…" when something was cut.
std::string cut(std::string_view text, size_t n);
// The trimmed text up to its first line break.
std::string firstLine(std::string_view text);
// The text up to its first white space after leading white space; "" for a blank text.
std::string firstWord(std::string_view text);
// Decimal digits with a no-break space before every group of three from the right.
std::string groupDigits(int64_t n);
// A money field as text: "$1 500", "€20", "1 500 сум"; "" when the field is empty.
std::string priceText(const json& client, const char* key);

// The five-character HTML escape: & ' < > " become &amp; &#39; &lt; &gt; &#34;.
std::string html(std::string_view text);
// YYYY-MM-DD as DD.MM.YYYY; any text of another length unchanged.
std::string dmy(std::string_view date);
// The Russian word for a count: one (1, 21), few (2–4, 22–24) or many (0, 5–20, 111…).
std::string_view plural(int64_t n, std::string_view one, std::string_view few,
                        std::string_view many);
// A decimal number, blanks removed and "," read as "."; false when it is not one.
bool readDecimal(std::string_view text, double* out);

}  // namespace kr
