// The program's log: one line per background failure or notable event, on standard error.
#pragma once

#include <string_view>

namespace kr {

// Writes "YYYY/MM/DD HH:MM:SS line" (local time) and a newline, whole, from any thread.
void logLine(std::string_view line);

}  // namespace kr
