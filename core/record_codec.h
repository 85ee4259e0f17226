// Records to JSON and back through one table of fields per record type: the table's order is
// the key order written, and each row says when the key is left out and what a value of
// another type does when read.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "core/json.h"

namespace kr {

// A JSON number written the way people read it: whole values without a fraction.
json plainNumber(double v);

enum class Omit { never, whenEmpty };  // empty: "", 0, false, an empty list, no optional value
enum class Wrong { ignore, refuse };   // ignore: the field keeps what it had; refuse: decode fails
// exact: whole numbers must be JSON integers, fractions must be finite;
// loose: any number, a fraction cut to a whole one where a whole one is kept.
enum class Num { exact, loose };
enum class Keys { exact, anyCase };  // anyCase: the exact key first, then one differing in case

// A field the plain kinds do not cover (a nested record, a raw JSON value, a map).
template <class R>
struct Custom {
  bool (*encode)(const R& r, ojson* out);  // false: the key is left out
  bool (*decode)(const json& v, R* r);     // v is never null; false: the value does not fit
};

template <class R>
using FieldMember = std::variant<std::string R::*, bool R::*, int64_t R::*, double R::*,
                                 std::optional<int64_t> R::*, std::optional<double> R::*,
                                 std::vector<std::string> R::*, std::vector<int> R::*, Custom<R>>;

template <class R>
struct Field {
  const char* key;
  FieldMember<R> member;
  Omit omit = Omit::never;
  Wrong wrong = Wrong::ignore;
  Num num = Num::exact;
};

namespace codec {

// Each reader takes a present, non-null value and returns false when it does not fit. A scalar
// that does not fit leaves *out as it was; a list keeps the elements that fit (none when the
// value is not a list).
bool readValue(const json& v, std::string* out, Num num);
bool readValue(const json& v, bool* out, Num num);
bool readValue(const json& v, int64_t* out, Num num);
bool readValue(const json& v, double* out, Num num);
bool readValue(const json& v, std::vector<std::string>* out, Num num);
bool readValue(const json& v, std::vector<int>* out, Num num);

template <class T>
bool readValue(const json& v, std::optional<T>* out, Num num) {
  T value{};
  if (!readValue(v, &value, num)) return false;
  *out = value;
  return true;
}

// The value to write, or nothing when the field is left out.
template <class T>
std::optional<ojson> writeValue(const T& v, Omit omit) {
  if constexpr (std::is_same_v<T, double>) {
    if (omit == Omit::whenEmpty && v == 0) return std::nullopt;
    return ojson(plainNumber(v));
  } else if constexpr (requires { v.has_value(); }) {
    if (!v) return std::nullopt;
    return writeValue(*v, Omit::never);
  } else {
    if (omit == Omit::whenEmpty && v == T{}) return std::nullopt;
    return ojson(v);
  }
}

const json* find(const json& obj, const char* key, Keys keys);

}  // namespace codec

template <class R>
ojson encodeRecord(std::span<const Field<R>> fields, const R& r) {
  ojson j = ojson::object();
  for (const Field<R>& f : fields) {
    std::visit(
        [&](const auto& m) {
          using M = std::decay_t<decltype(m)>;
          if constexpr (std::is_same_v<M, Custom<R>>) {
            ojson v;
            if (m.encode(r, &v)) j[f.key] = std::move(v);
          } else if (auto v = codec::writeValue(r.*m, f.omit)) {
            j[f.key] = std::move(*v);
          }
        },
        f.member);
  }
  return j;
}

// Fills the fields whose keys are present and not null; unknown keys are skipped. False when
// `obj` is not an object or a field marked Wrong::refuse holds a value of another type; the
// fields that fit are filled all the same, so the caller chooses to keep or drop the record.
template <class R>
bool decodeRecord(std::span<const Field<R>> fields, const json& obj, R* r,
                  Keys keys = Keys::exact) {
  if (!obj.is_object()) return false;
  bool ok = true;
  for (const Field<R>& f : fields) {
    const json* v = codec::find(obj, f.key, keys);
    if (!v || v->is_null()) continue;
    bool fits = std::visit(
        [&](const auto& m) {
          using M = std::decay_t<decltype(m)>;
          if constexpr (std::is_same_v<M, Custom<R>>) {
            return m.decode(*v, r);
          } else {
            return codec::readValue(*v, &(r->*m), f.num);
          }
        },
        f.member);
    if (!fits && f.wrong == Wrong::refuse) ok = false;
  }
  return ok;
}

template <class R, size_t N>
ojson encodeRecord(const Field<R> (&fields)[N], const R& r) {
  return encodeRecord(std::span<const Field<R>>(fields), r);
}

template <class R, size_t N>
bool decodeRecord(const Field<R> (&fields)[N], const json& obj, R* r, Keys keys = Keys::exact) {
  return decodeRecord(std::span<const Field<R>>(fields), obj, r, keys);
}

}  // namespace kr
