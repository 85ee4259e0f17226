// GET /api/log: the journal read back newest first, for the head's journal screen and for the
// history inside a client card or group.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/journal.h"
#include "core/text.h"
#include "core/tz.h"
#include "core/users.h"
#include "server/journal_api.h"
#include "server/reply.h"

namespace kr {

namespace {

constexpr size_t kDefaultLimit = 200;
constexpr int64_t kMaxLimit = 500;

// The filters of one query; an empty text filter does not filter.
struct LogQuery {
  std::string id, kind, user;
  std::string q;  // trimmed and lower-cased
  bool money = false;
  int64_t before = 0;
  std::string from, to;  // YYYY-MM-DD, compared as texts
  size_t limit = kDefaultLimit;
};

// The whole text as a decimal integer, or 0.
int64_t wholeNumber(const std::string& s) {
  int64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  return ec == std::errc() && end == s.data() + s.size() ? v : 0;
}

LogQuery readQuery(const Request& req) {
  LogQuery f;
  f.id = req.queryValue("id");
  f.kind = req.queryValue("kind");
  f.user = req.queryValue("user");
  f.q = toLower(trimSpace(req.queryValue("q")));
  f.money = req.queryValue("money") == "1";
  f.before = wholeNumber(req.queryValue("before"));
  f.from = req.queryValue("from");
  f.to = req.queryValue("to");
  int64_t limit = wholeNumber(req.queryValue("limit"));
  if (limit >= 1 && limit <= kMaxLimit) f.limit = static_cast<size_t>(limit);
  return f;
}

int64_t floorDiv(int64_t a, int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// Neighbouring entries mostly share a day, so the date text is formatted once per day.
struct ZoneDays {
  int64_t day = INT64_MIN;
  std::string text;

  const std::string& dateOf(int64_t unixMs) {
    int64_t d = floorDiv(floorDiv(unixMs, 1000) + kZoneOffsetSec, 86400);
    if (d != day) {
      day = d;
      text = zoneDate(unixMs);
    }
    return text;
  }
};

// Lower-cased Cyrillic puts the same lead byte in every other position, which defeats a search
// that looks for the first byte; skipping by the last byte stays fast.
using TextSearcher = std::boyer_moore_horspool_searcher<std::string::const_iterator>;

bool contains(const std::string& text, const TextSearcher& searcher) {
  return std::search(text.begin(), text.end(), searcher) != text.end();
}

bool passes(const LogQuery& f, const LogEntry& e, const std::string* search,
            const TextSearcher& searcher, ZoneDays& days) {
  if (!f.id.empty() && e.id != f.id) return false;
  if (!f.kind.empty() && e.kind != f.kind) return false;
  if (!f.user.empty() && e.user != f.user) return false;
  if (f.before >= 1 && e.t >= f.before) return false;
  if (f.money && !isMoneyLog(e)) return false;
  if (!f.from.empty() || !f.to.empty()) {
    const std::string& date = days.dateOf(e.t);
    if (!f.from.empty() && date < f.from) return false;
    if (!f.to.empty() && date > f.to) return false;
  }
  return !search || contains(*search, searcher);
}

}  // namespace

void handleLog(Call& call) REQUIRES(store().mu) {
  LogQuery f = readQuery(call.req);
  bool head = call.user && call.user->role == kRoleAdmin;
  if (f.id.empty() && !head) {
    jsonError(call.res, 403, "Журнал действий доступен только руководителю");
    return;
  }
  loadLog();
  const std::vector<std::string>* search = f.q.empty() ? nullptr : &logSearchTexts();

  // The names point into `journal`, which stays put while the store lock is held.
  std::set<std::string_view> users;
  std::string_view lastUser;
  std::vector<const LogEntry*> hits;
  TextSearcher searcher(f.q.begin(), f.q.end());
  ZoneDays days;
  for (size_t i = store().journal.size(); i-- > 0;) {
    const LogEntry& e = store().journal[i];
    // Entries of one person come in runs; skipping repeats keeps the set off the hot path.
    if (users.empty() || e.user != lastUser) {
      users.insert(e.user);
      lastUser = e.user;
    }
    if (hits.size() < f.limit && passes(f, e, search ? &(*search)[i] : nullptr, searcher, days)) {
      hits.push_back(&e);
    }
  }

  ojson items = ojson::array();
  for (const LogEntry* e : hits) items.push_back(encodeLog(*e));
  ojson names = ojson::array();
  for (std::string_view u : users) names.push_back(std::string(u));
  ojson reply;
  reply["items"] = std::move(items);
  reply["more"] = hits.size() == f.limit;
  reply["users"] = std::move(names);
  writeJSON(call.res, reply);
}

}  // namespace kr
