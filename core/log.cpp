/*
 * Stamps a line with local time and writes it to standard error; the text is built before the lock
 * is taken, so threads wait only for the write and flush.
 */
#include "core/log.h"

#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>

#include <fmt/format.h>

#include "core/locking.h"
#include "core/tz.h"

namespace kr {
namespace {
Mutex logMu;  // keeps lines from different threads whole
}

void logLine(std::string_view line) {
  std::time_t t = static_cast<std::time_t>(nowMs() / 1000);
  std::tm tm{};
  // Fills the caller's own struct, where localtime would share one between threads.
  localtime_r(&t, &tm);
  std::string text = fmt::format("{:04}/{:02}/{:02} {:02}:{:02}:{:02} {}\n", tm.tm_year + 1900,
                                 tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, line);
  MutexLock lock(logMu);
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

void logIfFailed(const Status& s, std::string_view what) {
  if (!s.isOk()) logLine(std::string(what) + ": " + s.message);
}

}  // namespace kr
