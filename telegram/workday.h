// What the bot needs of the attendance settings: whether a date is a weekly day off. The one
// place where the bot reaches into attendance.
#pragma once

#include <string>

namespace kr {

// Makes sure the attendance settings are loaded. Requires: storeMu held.
void loadWorkdays();
// Whether the date (YYYY-MM-DD) is a weekly day off of the attendance settings.
// Requires: storeMu held.
bool isDayOff(const std::string& date);

}  // namespace kr
