// The JSON types every layer uses, and their compact text form.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace kr {

using json = nlohmann::json;
using ojson = nlohmann::ordered_json;

// Compact JSON; a text that is not valid UTF-8 is written with replacement characters
// rather than failing the whole reply or file.
std::string dumpJSON(const json& v);
std::string dumpJSON(const ojson& v);

}  // namespace kr
