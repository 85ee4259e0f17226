#include "server/reply.h"

namespace kr {

namespace {
constexpr const char* kJSONType = "application/json; charset=utf-8";
}

void writeJSON(Response& res, const json& value) {
  res.setHeader("Cache-Control", "no-store");
  res.setContent(dumpJSON(value) + "\n", kJSONType);
}

void writeJSONText(Response& res, std::string encoded) {
  res.setHeader("Cache-Control", "no-store");
  res.setContent(std::move(encoded) + "\n", kJSONType);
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

void replyError(Response& res, const Status& failure) {
  int code = 500;
  switch (failure.fault) {
    case Fault::none:
      return;
    case Fault::badInput:
      code = 400;
      break;
    case Fault::forbidden:
      code = 403;
      break;
    case Fault::notFound:
      code = 404;
      break;
    case Fault::conflict:
      code = 409;
      break;
    case Fault::tooMany:
      code = 429;
      break;
    case Fault::storage:
      code = 500;
      break;
    case Fault::unavailable:
      code = 503;
      break;
  }
  jsonError(res, code, failure.message);
}

}  // namespace kr
