// Text rules shared by every lead source: hashtags made from campaign, form and destination
// names, and the time stamps of Meta and of the website script.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kr {

// "#" and the text with every run of non-word characters made one "_", "_" trimmed from both
// ends, at most 30 characters; "" when nothing is left.
std::string toTag(std::string_view text);

// Unix seconds of "2025-03-01T10:15:00+0500" (Meta's form) or of an RFC 3339 date-time;
// the current time when the text is neither.
int64_t parseMetaTime(std::string_view text);

}  // namespace kr
