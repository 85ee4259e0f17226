// The key that tells whether two phone numbers, typed in any form, are one number.
#pragma once

#include <string>
#include <string_view>

namespace kr {

// The last nine ASCII digits of a phone when it has at least nine, else "": an Uzbek number
// without its +998, with spaces, dashes or brackets gives the key it gives with them, and a
// number too short to be whole matches nothing.
std::string phoneKey(std::string_view phone);

}  // namespace kr
