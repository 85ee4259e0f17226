#include "telegram/workday.h"

namespace kr {

// PENDING: the attendance settings are not built yet; until they are, no day counts as off.
void loadWorkdays() {}

bool isDayOff(const std::string&) {
  return false;
}

}  // namespace kr
