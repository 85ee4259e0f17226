// The Host and Origin checks of the local launcher.
#include "desktop/local_guard.h"

#include <string>

#include "core/text.h"

namespace kr {

bool localRequestAllowed(std::string_view host, bool hasOrigin, std::string_view origin, int port) {
  const std::string suffix = ":" + std::to_string(port);
  std::string h = toLower(host);
  // A rebound DNS name reaches the loopback address with a Host header of its own name.
  if (h != "127.0.0.1" + suffix && h != "localhost" + suffix) return false;
  // A page from any other origin (also "null" from sandboxed frames and files) is refused.
  return !hasOrigin || toLower(origin) == "http://" + h;
}

}  // namespace kr
