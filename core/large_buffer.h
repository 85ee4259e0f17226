// Room for a large buffer that is about to be filled at once.
#pragma once

#include <cstddef>
#include <string>

namespace kr {

// Reserves room for n bytes in s. Above a few megabytes, asks the system to back the room with
// huge pages: the clients file and the joined list are tens of megabytes, and filling them a
// small page at a time spent more time on page faults than on reading.
void reserveLarge(std::string& s, size_t n);

}  // namespace kr
