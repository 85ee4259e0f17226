// Reading JSON request bodies: a per-route size limit and keys matched without regard to case.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "server/http.h"

#include "server/reply.h"

namespace kr {

// The body decoded as JSON when it is at most `limit` bytes; a longer body counts as cut off
// and does not decode. Nothing (discarded) on failure.
json parseBody(const Request& req, size_t limit);
// parseBody, or an empty object when the body is not a JSON object: for routes whose
// decoding errors are not reported and missing values count as empty.
json bodyObject(const Request& req, size_t limit = 1 << 20);

// The value under `key`: the exact key first, then one that differs only in letter case.
const json* field(const json& obj, std::string_view key);
// A text field, "" when missing or not a text.
std::string fieldText(const json& obj, std::string_view key);
// A number field; nothing when missing, null or not a number.
std::optional<double> fieldNumber(const json& obj, std::string_view key);

}  // namespace kr
