/*
 * Converts single JSON values to and from the plain field types, for the table-driven templates of
 * the header. Each reader checks the JSON type before it writes, and the Num argument matters only
 * to the number readers. The list readers work element by element and report a misfit without
 * losing the good elements.
 */
#include "core/record_codec.h"

#include <climits>
#include <cmath>

#include "core/json_fields.h"
#include "core/json_parse.h"

namespace kr {

json plainNumber(double v) {
  // Below 9e15 a double holds whole numbers exactly (the limit is 2^53, about 9.007e15), so the
  // cast loses nothing: 3.0 becomes 3, while 2.5 and 1e16 stay doubles.
  if (std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 9e15) {
    return static_cast<int64_t>(v);
  }
  return v;
}

namespace codec {

const json* find(const json& obj, const char* key, Keys keys) {
  if (keys == Keys::anyCase) return field(obj, key);
  auto it = obj.find(key);
  return it == obj.end() ? nullptr : &*it;
}

bool readValue(const json& v, std::string* out, Num) {
  if (!v.is_string()) return false;
  *out = v.get<std::string>();
  return true;
}

bool readValue(const json& v, bool* out, Num) {
  if (!v.is_boolean()) return false;
  *out = v.get<bool>();
  return true;
}

bool readValue(const json& v, int64_t* out, Num num) {
  if (num == Num::loose) {
    std::optional<int64_t> whole = wholeNumber(v);
    if (whole) *out = *whole;
    return whole.has_value();
  }
  if (v.is_number_unsigned()) {
    auto u = v.get<uint64_t>();
    // Casting 2^63 or more would turn it negative, so it is refused.
    if (u > static_cast<uint64_t>(INT64_MAX)) return false;
    *out = static_cast<int64_t>(u);
    return true;
  }
  if (!v.is_number_integer()) return false;
  *out = v.get<int64_t>();
  return true;
}

bool readValue(const json& v, double* out, Num num) {
  if (!v.is_number()) return false;
  double d = v.get<double>();
  if (num == Num::exact && !std::isfinite(d)) return false;
  *out = d;
  return true;
}

bool readValue(const json& v, std::vector<std::string>* out, Num) {
  // Cleared before the type check, so even a value that is no list empties the field.
  out->clear();
  if (!v.is_array()) return false;
  bool ok = true;
  for (const json& e : v) {
    if (e.is_string()) {
      out->push_back(e.get<std::string>());
    } else {
      ok = false;
    }
  }
  return ok;
}

bool readValue(const json& v, std::vector<int>* out, Num) {
  out->clear();
  if (!v.is_array()) return false;
  bool ok = true;
  for (const json& e : v) {
    int64_t n = 0;
    // Elements are read as exact whatever the table says: 1.5 or 3000000000 is dropped and makes
    // the result false.
    if (readValue(e, &n, Num::exact) && n >= INT_MIN && n <= INT_MAX) {
      out->push_back(static_cast<int>(n));
    } else {
      ok = false;
    }
  }
  return ok;
}

}  // namespace codec
}  // namespace kr
