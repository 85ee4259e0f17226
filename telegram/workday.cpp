/*
 * Passes both calls straight on to the attendance code, adding nothing.
 */
#include "telegram/workday.h"

#include "office/attendance.h"

namespace kr {

void loadWorkdays() {
  attLoad();
}

bool isDayOff(const std::string& date) {
  return isOff(date);
}

}  // namespace kr
