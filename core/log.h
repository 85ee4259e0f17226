// The program's log: one line per background failure or notable event, on standard error.
#pragma once

#include <string_view>

#include "core/status.h"

namespace kr {

// Writes "YYYY/MM/DD HH:MM:SS line" (local time) and a newline, whole, from any thread.
void logLine(std::string_view line);
// For work that goes on after a failure (a background save, a copy): the failure becomes the
// line "what: message" instead of being dropped.
void logIfFailed(const Status& s, std::string_view what);

}  // namespace kr
