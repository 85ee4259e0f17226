// The network-corrected clock: an offset between this computer's clock and a time read from
// the internet, kept fresh by a background task. Attendance marks take their time from it and
// are flagged when the correction is too old to be trusted.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kr {

// A reading older than this no longer makes the clock trusted.
inline constexpr int64_t kClockTrustMs = 3 * 3600 * 1000;
// Pause of the background task after a success and after a failure.
inline constexpr int64_t kSyncEveryMs = 30 * 60 * 1000;
inline constexpr int64_t kRetryEveryMs = 2 * 60 * 1000;
// Limit of each of the two requests of one reading.
inline constexpr long kTimeRequestSec = 8;

struct ClockState {
  int64_t offsetMs = 0;    // added to the local clock; 0 until the first success
  int64_t lastSyncMs = 0;  // local clock (Unix ms) at the last successful reading
  bool synced = false;     // a reading has succeeded
};

// Starts the background task: one reading now, then every 30 minutes, or 2 minutes after a
// failure. Does nothing while the task already runs.
void startTimeSync();
// Ends the background task, cancelling a reading under way, and waits until it has ended.
void stopTimeSync();

// Corrected time, Unix milliseconds: local clock plus the offset.
int64_t nowT();
// True after a success less than 3 hours ago by the local clock.
bool timeOk();

// One reading of the network time (Unix ms): the "ts=" line of the trace page, or else the
// "Date" header of the fallback address. False with a short reason when neither gives a time.
bool netTime(int64_t* unixMs, std::string* err);
// One reading; on success the offset is set from it and the clock counts as synced. On failure
// the state is left as it was and `err` (when given) says why.
bool syncTimeOnce(std::string* err = nullptr);

// The clock state, copied or replaced under its lock.
ClockState clockState();
void setClockState(const ClockState& s);
// The trust rule of `timeOk` for a given local time. A last reading that lies in the future
// means the local clock was set back since, which makes the offset wrong as well.
bool clockTrusted(const ClockState& s, int64_t localMs);

// The time of a trace page: the first line that begins with "ts=" and whose rest, trimmed, is
// seconds since 1970 with an optional fraction ("ts=1765000000.123"), to whole milliseconds.
bool traceTime(std::string_view page, int64_t* unixMs);

}  // namespace kr
