// The success and error replies of every JSON handler.
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>
#include "server/http.h"

namespace kr {

using json = nlohmann::json;
using ojson = nlohmann::ordered_json;

// Compact JSON; a text that is not valid UTF-8 is written with replacement characters
// rather than failing the whole reply or file.
std::string dumpJSON(const json& v);
std::string dumpJSON(const ojson& v);

// Status stays as set (200 by default), `Content-Type` JSON, `Cache-Control` "no-store",
// the value as JSON and one newline.
void writeJSON(Response& res, const json& value);
void writeJSON(Response& res, const ojson& value);

// The given status and {"error": message}; no `Cache-Control`.
void jsonError(Response& res, int status, std::string_view message);

}  // namespace kr
