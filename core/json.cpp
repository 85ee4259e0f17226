/*
 * Dumps either JSON type on one line, leaving non-ASCII letters unescaped.
 */
#include "core/json.h"

namespace kr {

std::string dumpJSON(const json& v) {
  return v.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string dumpJSON(const ojson& v) {
  return v.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace kr
