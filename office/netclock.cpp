// The clock reads the network time from Cloudflare's trace page, or from a web server's
// "Date" header when that fails, and keeps only the difference to the local clock. Request
// durations are measured on the steady clock, so a jump of the local clock mid-request does
// not distort the reading.
#include "office/netclock.h"

#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "core/http_client.h"
#include "core/locking.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/task.h"
#include "core/tz.h"

namespace kr {
namespace {

// Guards netClock. Held only to copy or replace it, never across a request.
Mutex clockMu;
ClockState netClock GUARDED_BY(clockMu);

// Serialises starting and stopping the task, so that two starts make one task.
Mutex loopMu;
Task syncTask GUARDED_BY(loopMu);

std::string_view trimBlanks(std::string_view s) {
  const char* blanks = " \t\r\n";
  size_t b = s.find_first_not_of(blanks);
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(blanks) - b + 1);
}

bool allDigits(std::string_view s) {
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Digits, optionally followed by "." and more digits.
bool parseUnixSeconds(std::string_view text, int64_t* unixMs) {
  size_t dot = text.find('.');
  std::string_view whole = text.substr(0, dot);
  std::string_view frac = dot == std::string_view::npos ? "" : text.substr(dot + 1);
  if (whole.empty() || whole.size() > 12 || !allDigits(whole) || !allDigits(frac)) return false;
  if (dot != std::string_view::npos && frac.empty()) return false;
  int64_t sec = 0;
  std::from_chars(whole.data(), whole.data() + whole.size(), sec);
  int64_t ms = 0;
  for (size_t i = 0; i < 3; i++) ms = ms * 10 + (i < frac.size() ? frac[i] - '0' : 0);
  *unixMs = sec * 1000 + ms;
  return true;
}

int64_t halfElapsedMs(std::chrono::steady_clock::time_point since) {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now() - since).count() / 2;
}

bool readTrace(const std::atomic<bool>* cancel, int64_t* unixMs, std::string* err) {
  HttpRequest req;
  req.url = settings().timeTraceURL;
  req.timeoutSec = kTimeRequestSec;
  req.maxBodyBytes = 4096;
  req.cancel = cancel;
  auto t0 = std::chrono::steady_clock::now();
  HttpReply r = httpDo(req);
  if (!r.error.empty()) {
    *err = r.error;
    return false;
  }
  int64_t ts = 0;
  if (!traceTime(r.body, &ts)) {
    *err = fmt::format("trace page (status {}) has no usable ts= line", r.status);
    return false;
  }
  *unixMs = ts + halfElapsedMs(t0);
  return true;
}

bool readDateHeader(const std::atomic<bool>* cancel, int64_t* unixMs, std::string* err) {
  HttpRequest req;
  req.method = "HEAD";
  req.url = settings().timeDateURL;
  req.timeoutSec = kTimeRequestSec;
  req.cancel = cancel;
  auto t1 = std::chrono::steady_clock::now();
  HttpReply r = httpDo(req);
  if (!r.error.empty()) {
    *err = r.error;
    return false;
  }
  std::string date = r.header("Date");
  int64_t sec = 0;
  if (date.empty() || !parseHttpDate(date, &sec)) {
    *err = fmt::format("unreadable Date header \"{}\" (status {})", date.substr(0, 64), r.status);
    return false;
  }
  // The header has whole seconds: the true time lies anywhere in the following second.
  *unixMs = sec * 1000 + halfElapsedMs(t1) + 500;
  return true;
}

bool readNetTime(const std::atomic<bool>* cancel, int64_t* unixMs, std::string* err) {
  std::string traceErr, dateErr;
  if (readTrace(cancel, unixMs, &traceErr)) return true;
  if (readDateHeader(cancel, unixMs, &dateErr)) return true;
  *err = traceErr + "; " + dateErr;
  return false;
}

bool syncWith(const std::atomic<bool>* cancel, std::string* err) {
  int64_t net = 0;
  std::string why;
  if (!readNetTime(cancel, &net, &why)) {
    if (err) *err = why;
    return false;
  }
  int64_t local = nowMs();
  setClockState({net - local, local, true});
  return true;
}

// Logs only changes between success and failure, so an office without internet does not
// get a line every two minutes.
void logOutcome(bool ok, bool wasOk, bool first, const std::string& err) {
  if (ok && (first || !wasOk)) {
    logLine(fmt::format("network time: synced, offset {} ms", clockState().offsetMs));
  }
  if (!ok && (first || wasOk)) logLine("network time: " + err);
}

void syncLoop(TaskRun& run) {
  bool wasOk = false;
  for (bool first = true;; first = false) {
    std::string err;
    bool ok = syncWith(run.cancelFlag(), &err);
    if (run.stopping()) break;
    logOutcome(ok, wasOk, first, err);
    wasOk = ok;
    if (!run.sleepFor(std::chrono::milliseconds(ok ? kSyncEveryMs : kRetryEveryMs))) break;
  }
}

}  // namespace

void startTimeSync() {
  MutexLock lock(loopMu);
  if (syncTask.running()) return;
  syncTask.start(syncLoop);
}

void stopTimeSync() {
  MutexLock lock(loopMu);
  syncTask.stop();
}

int64_t nowT() {
  int64_t offset = clockState().offsetMs;
  return nowMs() + offset;
}

bool timeOk() {
  return clockTrusted(clockState(), nowMs());
}

bool clockTrusted(const ClockState& s, int64_t localMs) {
  int64_t age = localMs - s.lastSyncMs;
  return s.synced && age >= 0 && age < kClockTrustMs;
}

ClockState clockState() {
  MutexLock lock(clockMu);
  return netClock;
}

void setClockState(const ClockState& s) {
  MutexLock lock(clockMu);
  netClock = s;
}

bool netTime(int64_t* unixMs, std::string* err) {
  return readNetTime(nullptr, unixMs, err);
}

bool syncTimeOnce(std::string* err) {
  return syncWith(nullptr, err);
}

bool traceTime(std::string_view page, int64_t* unixMs) {
  while (!page.empty()) {
    size_t nl = page.find('\n');
    std::string_view line = page.substr(0, nl);
    page = nl == std::string_view::npos ? std::string_view() : page.substr(nl + 1);
    if (line.starts_with("ts=") && parseUnixSeconds(trimBlanks(line.substr(3)), unixMs))
      return true;
  }
  return false;
}

}  // namespace kr
