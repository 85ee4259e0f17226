// Helpers the HTTP client's transports share; not for other callers.
#pragma once

#include <string>
#include <string_view>

#include "core/http_client.h"

namespace kr {

bool equalsNoCase(std::string_view a, std::string_view b);
std::string_view trimBlanks(std::string_view s);
bool hasHeader(const HttpHeaders& headers, std::string_view name);
// The address for error texts: no user name or password, no query, no fragment, since
// those may carry secrets.
std::string addressForErrors(std::string_view url);

}  // namespace kr
