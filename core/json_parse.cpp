#include "core/json_parse.h"

#include <string>

namespace kr {
namespace {

// nlohmann's own tree builder, the one json::parse uses, refusing to open a level past the
// limit: the parse stops there. (A parser callback could only drop the deep value after
// reading all of it, and it copies every key and value on the way: several times slower on a
// large clients file.)
template <class J>
struct LimitedBuilder : nlohmann::detail::json_sax_dom_parser<J> {
  using Base = nlohmann::detail::json_sax_dom_parser<J>;
  using Base::Base;

  int depth = 0;

  bool start_object(std::size_t n) { return ++depth <= kMaxJSONDepth && Base::start_object(n); }
  bool start_array(std::size_t n) { return ++depth <= kMaxJSONDepth && Base::start_array(n); }
  bool end_object() { return --depth, Base::end_object(); }
  bool end_array() { return --depth, Base::end_array(); }
};

// Counts the levels and keeps nothing.
struct DepthCheck {
  using number_integer_t = nlohmann::json::number_integer_t;
  using number_unsigned_t = nlohmann::json::number_unsigned_t;
  using number_float_t = nlohmann::json::number_float_t;
  using string_t = nlohmann::json::string_t;
  using binary_t = nlohmann::json::binary_t;

  int depth = 0;

  bool null() { return true; }
  bool boolean(bool) { return true; }
  bool number_integer(number_integer_t) { return true; }
  bool number_unsigned(number_unsigned_t) { return true; }
  bool number_float(number_float_t, const string_t&) { return true; }
  bool string(string_t&) { return true; }
  bool binary(binary_t&) { return true; }
  bool start_object(std::size_t) { return ++depth <= kMaxJSONDepth; }
  bool start_array(std::size_t) { return ++depth <= kMaxJSONDepth; }
  bool end_object() { return --depth, true; }
  bool end_array() { return --depth, true; }
  bool key(string_t&) { return true; }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
    return false;
  }
};

}  // namespace

template <class J>
J parseJSON(std::string_view text) {
  J j;
  LimitedBuilder<J> builder(j, false);  // errors are reported by the result, never thrown
  if (!J::sax_parse(text.begin(), text.end(), &builder)) return J(J::value_t::discarded);
  return j;
}

template nlohmann::json parseJSON<nlohmann::json>(std::string_view);
template nlohmann::ordered_json parseJSON<nlohmann::ordered_json>(std::string_view);

bool acceptJSON(std::string_view text) {
  DepthCheck check;
  return nlohmann::json::sax_parse(text.begin(), text.end(), &check);
}

}  // namespace kr
