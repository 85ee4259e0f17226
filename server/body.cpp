/*
 * Checks the size before decoding, so an oversized body is never parsed; bodyObject turns
 * failures, arrays and scalars alike into {}.
 */
#include "server/body.h"

#include "core/json_parse.h"

namespace kr {

json parseBody(const Request& req, size_t limit) {
  if (req.body.size() > limit) return json(json::value_t::discarded);
  return parseJSON(req.body);
}

json bodyObject(const Request& req, size_t limit) {
  json j = parseBody(req, limit);
  if (!j.is_object()) return json::object();
  return j;
}

}  // namespace kr
