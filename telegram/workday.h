// What the bot needs of the attendance settings: whether a date is a weekly day off. The one
// place where the bot reaches into attendance.
#pragma once

#include <string>

#include "core/store.h"

namespace kr {

// Makes sure the attendance settings are loaded.
void loadWorkdays() REQUIRES(store().mu);
// Whether the date (YYYY-MM-DD) is a weekly day off of the attendance settings.
bool isDayOff(const std::string& date) REQUIRES(store().mu);

}  // namespace kr
