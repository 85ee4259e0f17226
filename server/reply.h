// The success and error replies of every JSON handler.
#pragma once

#include <string>
#include <string_view>

#include "core/json.h"
#include "core/status.h"
#include "server/http.h"

namespace kr {

// Status stays as set (200 by default), `Content-Type` JSON, `Cache-Control` "no-store",
// the value as JSON and one newline.
void writeJSON(Response& res, const json& value);
void writeJSON(Response& res, const ojson& value);
// The same for a value the caller encoded itself (a long list written as it was gathered).
void writeJSONText(Response& res, std::string encoded);

// The given status and {"error": message}; no `Cache-Control`.
void jsonError(Response& res, int status, std::string_view message);
// A failure's reply: its kind as the status code and its message.
void replyError(Response& res, const Status& failure);

}  // namespace kr
