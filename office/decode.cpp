/*
 * Fills typed variables from the keys of a JSON object. Each reader finds its key through one
 * helper that treats null like a missing key, and then reports success with the target's value
 * kept, so callers preset the default they want. A value of another type returns false and writes
 * nothing.
 */
#include "office/decode.h"

#include <cmath>
#include <limits>

#include "core/json_fields.h"

namespace kr {
namespace {

// The value under `key`, or null when it is missing or null.
const json* present(const json& obj, std::string_view key) {
  const json* v = field(obj, key);
  return v && !v->is_null() ? v : nullptr;
}

}  // namespace

bool readText(const json& obj, std::string_view key, std::string* out) {
  const json* v = present(obj, key);
  if (!v) return true;
  if (!v->is_string()) return false;
  *out = v->get<std::string>();
  return true;
}

bool readAnyNumber(const json& obj, std::string_view key, double* out) {
  const json* v = present(obj, key);
  if (!v) return true;
  if (!v->is_number()) return false;
  *out = v->get<double>();
  return true;
}

bool readNumber(const json& obj, std::string_view key, double* out) {
  double v = *out;
  // v starts as the current *out, so a missing key passes with the old value as long as that is
  // finite.
  if (!readAnyNumber(obj, key, &v) || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

bool readOptNumber(const json& obj, std::string_view key, std::optional<double>* out) {
  // Asked first because readNumber alone cannot tell a missing key from a given 0.
  if (!present(obj, key)) return true;
  double v = 0;
  if (!readNumber(obj, key, &v)) return false;
  *out = v;
  return true;
}

bool readInt(const json& obj, std::string_view key, int64_t* out) {
  const json* v = present(obj, key);
  if (!v) return true;
  if (v->is_number_unsigned()) {
    auto u = v->get<uint64_t>();
    // A value above 9223372036854775807 would come out negative from the cast below.
    if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return false;
    *out = static_cast<int64_t>(u);
    return true;
  }
  if (!v->is_number_integer()) return false;
  *out = v->get<int64_t>();
  return true;
}

bool readBool(const json& obj, std::string_view key, bool* out) {
  const json* v = present(obj, key);
  if (!v) return true;
  if (!v->is_boolean()) return false;
  *out = v->get<bool>();
  return true;
}

}  // namespace kr
