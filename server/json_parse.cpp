/*
 * Parses JSON text into a value, or only checks it, and refuses documents nested deeper than
 * kMaxJSONDepth. parseJSON reports both bad syntax and excess depth as a discarded value instead
 * of throwing; acceptJSON applies the same limit through a SAX handler and builds no tree.
 */
#include "server/json_parse.h"

#include <string>

namespace kr {
namespace {

using Event = nlohmann::json::parse_event_t;

// Counts nesting only; sax_parse stops at the first false.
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
  // Closing gives the level back, so siblings do not add up: [[],[]] peaks at 2.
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
  // The callback cannot end the parse, so a value past the limit is dropped and the flag
  // turns the whole document into a failure.
  bool tooDeep = false;
  typename J::parser_callback_t limit = [&tooDeep](int depth, Event event, J&) {
    // The library passes 0 for the outermost container, while DepthCheck counts it as 1. With a
    // limit of 3, depths 0 to 2 pass here and 3 fails, which is the fourth level in both.
    if ((event == Event::object_start || event == Event::array_start) && depth >= kMaxJSONDepth) {
      tooDeep = true;
      return false;
    }
    return true;
  };
  J j = J::parse(text, limit, false);
  if (tooDeep) return J(J::value_t::discarded);
  return j;
}

// The template's body is only in this .cpp, so each type that other files use needs its
// instantiation here.
template nlohmann::json parseJSON<nlohmann::json>(std::string_view);
template nlohmann::ordered_json parseJSON<nlohmann::ordered_json>(std::string_view);

bool acceptJSON(std::string_view text) {
  DepthCheck check;
  return nlohmann::json::sax_parse(text.begin(), text.end(), &check);
}

}  // namespace kr
