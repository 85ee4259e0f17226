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

// A Content-Disposition value: `kind` ("inline" or "attachment") and the name in RFC 5987
// form, which carries any UTF-8 name through every browser; with `asciiName`, also a plain
// `filename` for clients that read only that one (the name must need no quoting).
std::string contentDisposition(std::string_view kind, std::string_view name,
                               std::string_view asciiName = "");

}  // namespace kr
