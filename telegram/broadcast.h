// Mailings to subscribed clients: the mailing record and its file (the last 200, read once and
// kept in memory), the client filter by hashtags, kind and status, and the sending task.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/in_use.h"
#include "core/json.h"
#include "core/locking.h"
#include "core/task.h"

namespace kr {

inline constexpr const char* kBcastFile = "Лавента - рассылки.json";
inline constexpr size_t kMaxBcasts = 200;

// One mailing; JSON keys in field order, the marked ones left out when empty.
struct Bcast {
  std::string id;  // randHex(5)
  int64_t at = 0;  // Unix milliseconds
  std::string by;  // the sender's name
  std::vector<std::string> tags;
  std::string kind;
  std::vector<std::string> statuses;
  std::string text;     // trimmed; may hold "{имя}"
  std::string photo;    // attachment id; left out when empty
  std::string btnText;  // left out when empty
  std::string btnUrl;   // `btnUrl`; left out when empty
  bool want = false;
  int64_t total = 0;
  int64_t sent = 0;
  int64_t failed = 0;
  int64_t blocked = 0;
  int64_t wants = 0;
  std::vector<std::string> wantBy;  // client ids; left out when empty
  bool done = false;
  std::string err;  // the last failure counted in failed; left out when empty
};

// Which clients a mailing goes to.
struct MailingFilter {
  std::vector<std::string> tags;  // each with its "#"; empty: any
  std::string kind;               // "", "all", "tour" or "visa"
  std::vector<std::string> statuses;
};

// One recipient of a running mailing.
struct Recipient {
  std::string id;
  std::string name;
  int64_t chat = 0;
};

// The mailings of the running program: the list as read from the file and changed since, and
// the task that sends one.
class Mailings {
 public:
  // Serialises whole-file writes so that an older copy of the list never lands after a newer
  // one; taken before `mu`, which is held only while the copy is made.
  Mutex fileMu;
  // Guards the mailings list, their counters and `wantBy`, the loaded flag and the running
  // flag. Taken after the store lock when both are needed; never held across a request or a
  // file write.
  Mutex mu;
  std::vector<Bcast> list GUARDED_BY(mu);  // oldest first
  bool loaded GUARDED_BY(mu) = false;
  bool running GUARDED_BY(mu) = false;
  // Sends one mailing at a time (the routes refuse a second while one runs).
  Task sender;
};

// The mailings of the running program: the one an InUse<Mailings> made current, else the
// process's own.
Mailings& mailings();

ojson encodeBcast(const Bcast& b);
// Our own record: a value of another type leaves that field at its default.
Bcast decodeBcast(const json& j);
// The file's text: a JSON array, oldest first, one blank per indentation level.
std::string encodeBcasts(const std::vector<Bcast>& list);
// The mailings file's text: false when it is not a list; entries that are not objects are
// skipped, the rest added to *out.
bool decodeBcasts(std::string_view text, std::vector<Bcast>* out);

// The filter fields of a request body; values of other types count as empty.
MailingFilter readFilter(const json& body);
// Every "#" + letters, digits or "_" of `tags`, `wish`, `tour` and `notes`, lower-cased.
std::set<std::string> clientTags(const json& client);
// Kind, status and tag conditions together.
bool match(const MailingFilter& f, const json& client);
// The mailing text for one recipient: "{имя}" replaced by the first word of the name (plain
// text, escaped by the caller).
std::string withName(const std::string& text, const std::string& name);

// Reads the file on first use and marks every mailing in it done (none is resumed).
void loadBcasts() EXCLUDES(mailings().mu);
// Writes the whole list; a failed write is logged and the list stays in memory.
void saveBcasts() EXCLUDES(mailings().fileMu, mailings().mu);
// A copy of the mailing with that id.
std::optional<Bcast> findBcast(const std::string& id) EXCLUDES(mailings().mu);
// Adds the client to the mailing's `wantBy` and raises `wants` when it was not there yet.
// false when there is no such mailing or the client was already counted.
bool addWant(const std::string& id, const std::string& clientId) EXCLUDES(mailings().mu);
// Whether a mailing is being sent.
bool bcastRunning() EXCLUDES(mailings().mu);
// Appends a new mailing (dropping the oldest beyond 200) and sets the running flag.
void addBcast(const Bcast& b) EXCLUDES(mailings().mu);
// The newest n mailings, newest first.
std::vector<Bcast> recentBcasts(size_t n) EXCLUDES(mailings().mu);

// Sends the mailing to the recipients at ~14 messages a second, counting delivered, failed and
// blocked chats; marks blocked clients, then the mailing done. A stopped run ends after the
// current message with what it has counted saved, and the mailing is left unfinished.
void runBcast(Bcast b, std::vector<Recipient> list, TaskRun& run)
    EXCLUDES(mailings().fileMu, mailings().mu);
// runBcast on the mailings' task; returns at once.
void startBcast(Bcast b, std::vector<Recipient> list);
// Stops a mailing being sent and waits for its task to end. At quit.
void joinBcast() EXCLUDES(mailings().fileMu, mailings().mu);

}  // namespace kr
