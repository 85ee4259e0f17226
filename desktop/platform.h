// What the desktop program needs of the operating system, one file per platform.
#pragma once

#include <string>
#include <vector>

namespace kr {

// Opens the interface at the address in an app window when a browser is available, and
// always prints the address so it can be opened by hand.
void openWindow(const std::string& url);

// Starts a program without waiting for it; false when it could not be started.
bool startDetached(const std::vector<std::string>& argv);

}  // namespace kr
