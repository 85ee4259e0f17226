// Reading fields of a JSON object from outside, keys matched without regard to case.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"

namespace kr {

// The value under `key`: the exact key first, then one that differs only in letter case.
const json* field(const json& obj, std::string_view key);
// A text field, "" when missing or not a text.
std::string fieldText(const json& obj, std::string_view key);
// A text field under exactly `key` (our own records, where a key has one spelling); "" when
// missing, not a text, or `obj` is not an object.
std::string textAt(const json& obj, std::string_view key);
// A number field; nothing when missing, null or not a number.
std::optional<double> fieldNumber(const json& obj, std::string_view key);

}  // namespace kr
