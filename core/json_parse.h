// Reading JSON that comes from outside the process: request bodies, replies of outside services,
// files in the data folder.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace kr {

// The deepest nesting of arrays and objects taken from outside. Our own records nest a few
// levels; nlohmann's copy, comparison and dump recurse once per level, so a document nested a
// few hundred thousand deep would run the stack out.
inline constexpr int kMaxJSONDepth = 64;

// The document in `text`, or a discarded value when it is not one JSON document or nests deeper
// than kMaxJSONDepth. Never throws. For json and ordered_json.
template <class J = nlohmann::json>
J parseJSON(std::string_view text);

// Whether parseJSON would decode `text`, without building the value.
bool acceptJSON(std::string_view text);

// A number read as a whole number, a fraction cut off; nothing for another value or a number
// past int64's range (1e300 in a file), whose conversion would be undefined.
template <class J>
std::optional<int64_t> wholeNumber(const J& v) {
  if (v.is_number_float()) {
    double d = v.template get<double>();
    if (!(d >= -0x1p63 && d < 0x1p63)) return std::nullopt;  // NaN fails too
    return static_cast<int64_t>(d);
  }
  if (v.is_number()) return v.template get<int64_t>();
  return std::nullopt;
}

}  // namespace kr
