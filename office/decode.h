// Reading known keys of a JSON object the way a typed record is filled: keys in any letter
// case, null or a missing key leave the target empty, a value of another type fails.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"

namespace kr {

bool readText(const json& obj, std::string_view key, std::string* out);
// A finite number (a literal too large for a double fails).
bool readNumber(const json& obj, std::string_view key, double* out);
// Any number, also one that overflowed to infinity: for callers with a message of their own.
bool readAnyNumber(const json& obj, std::string_view key, double* out);
// A finite number given, or nothing for a missing key or null.
bool readOptNumber(const json& obj, std::string_view key, std::optional<double>* out);
// A whole number that fits: a fraction or an exponent form fails.
bool readInt(const json& obj, std::string_view key, int64_t* out);
bool readBool(const json& obj, std::string_view key, bool* out);

}  // namespace kr
