#include "server/reply.h"

namespace kr {

namespace {
constexpr const char* kJSONType = "application/json; charset=utf-8";
}

std::string dumpJSON(const json& v) {
  return v.dump(-1, ' ', false, json::error_handler_t::replace);
}
std::string dumpJSON(const ojson& v) {
  return v.dump(-1, ' ', false, json::error_handler_t::replace);
}

void writeJSON(Response& res, const json& value) {
  res.setHeader("Cache-Control", "no-store");
  res.setContent(dumpJSON(value) + "\n", kJSONType);
}

void writeJSON(Response& res, const ojson& value) {
  res.setHeader("Cache-Control", "no-store");
  res.setContent(dumpJSON(value) + "\n", kJSONType);
}

void jsonError(Response& res, int status, std::string_view message) {
  res.status = status;
  json body = {{"error", std::string(message)}};
  res.setContent(dumpJSON(body) + "\n", kJSONType);
}

}  // namespace kr
