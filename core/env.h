// The environment settings (KR_* and the outside hosts' addresses) read as text.
#pragma once

#include <cstdlib>
#include <string>

namespace kr {

// The variable's value; "" when it is not set.
inline std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

}  // namespace kr
