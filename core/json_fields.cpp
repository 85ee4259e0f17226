/*
 * Looks up members of a JSON object and gives an empty result for a missing or unsuitable value.
 * fieldText and fieldNumber go through field and its case-blind second pass, while textAt tries
 * the exact key alone.
 */
#include "core/json_fields.h"

#include <algorithm>
#include <cctype>

namespace kr {
namespace {

bool sameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // tolower is undefined for negative values, which UTF-8 bytes become where char is
           // signed.
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

const json* field(const json& obj, std::string_view key) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(key);
  if (it != obj.end()) return &*it;
  // Keys are visited in sorted order, so "name" finds "NAME" before "Name".
  for (auto i = obj.begin(); i != obj.end(); ++i) {
    if (sameIgnoringCase(i.key(), key)) return &*i;
  }
  return nullptr;
}

std::string fieldText(const json& obj, std::string_view key) {
  const json* v = field(obj, key);
  return v && v->is_string() ? v->get<std::string>() : std::string();
}

std::string textAt(const json& obj, std::string_view key) {
  if (!obj.is_object()) return std::string();
  auto it = obj.find(key);
  return it != obj.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::optional<double> fieldNumber(const json& obj, std::string_view key) {
  const json* v = field(obj, key);
  if (!v || !v->is_number()) return std::nullopt;
  return v->get<double>();
}

}  // namespace kr
