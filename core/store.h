// The store: the clients list, the staff record, the revision number and the other shared
// records of the data folder, in memory under one lock; the clients and staff files are loaded
// and written back as whole files.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/client_history.h"
#include "core/client_list.h"
#include "core/in_use.h"
#include "core/journal_entry.h"
#include "core/json.h"
#include "core/locking.h"
#include "core/status.h"
#include "core/users.h"

namespace kr {

inline constexpr const char* kClientsFile = "Лавента - данные.json";
inline constexpr const char* kStaffFile = "Лавента - сотрудники.json";

// Where and when an account last made a signed-in call; memory only.
struct Seen {
  std::string ip;  // the caller's address, or "этот компьютер"
  int64_t at = 0;  // Unix milliseconds
};

// The journal's memory beside its entries: whether the file was read, whether it ends in the
// middle of a line, and the search index of the journal routes.
struct JournalIndex {
  bool loaded = false;
  bool needNewline = false;
  std::vector<std::string> searchTexts;
};

// The office features' share of the store (attendance, author tours, tour operators); core
// holds it without knowing its type.
struct OfficeState;
struct ListReplies;

// The clients a page lacks after revision `since`: the records added or changed since then, in
// store order and already encoded as a JSON array, and the ids removed since then.
struct ClientsDelta {
  std::string changedJSON;
  std::vector<std::string> deleted;
};

// Everything the data folder's shared files hold in memory, with the one lock that guards it.
// Not a reader-writer lock, never taken twice by one task. The clients are changed only
// through the member functions, which keep each record's encoding so that a save re-encodes
// one client, and stamp each added or changed record with `ver`, the revision of the write that
// will carry it.
class Store {
 public:
  Mutex mu;

  // Client records in file order, each a JSON object with sorted keys, parsed when read: a scan
  // that needs few of them checks ClientList::holds first.
  const ClientList& clients() const REQUIRES(mu) { return clients_; }
  // The position of the client with that `id`, or -1.
  long findClient(std::string_view id) const REQUIRES(mu);
  void appendClient(json client) REQUIRES(mu);
  void replaceClient(size_t index, json client) REQUIRES(mu);
  void eraseClient(size_t index) REQUIRES(mu);
  // Replaces the whole list (a restored copy): the records lose their versions, and pages that
  // synced before it get the whole list again.
  void importClients(std::vector<json> list) REQUIRES(mu);
  // Client `id` as it was at version `ver` (0: before it had one), when still remembered.
  std::optional<json> clientVersion(std::string_view id, int64_t ver) const REQUIRES(mu);
  // What changed after revision `since`, or nothing when the store cannot tell (a revision from
  // before the start, an import, or the remembered deletions).
  std::optional<ClientsDelta> clientsSince(int64_t since) const REQUIRES(mu);
  // The list as last written (or, after a failed write, as that write tried to write it), so
  // that many pages reloading it together do not each encode it again. Never changed in place: a
  // reply may keep sending it after the lock is let go.
  const std::string& clientsJSON() const REQUIRES(mu) { return *clientsJSON_; }
  std::shared_ptr<const std::string> sharedClientsJSON() const REQUIRES(mu) { return clientsJSON_; }

  UsersFile staff GUARDED_BY(mu);
  // Unix milliseconds at load, raised once the clients file holds a change (or by raiseRev).
  // Every record with a `ver` up to it is in the file; records changed since then carry a
  // higher one.
  int64_t rev GUARDED_BY(mu) = 0;
  // User id -> last signed-in call.
  std::map<std::string, Seen> lastSeen GUARDED_BY(mu);
  // Every journal entry in file order, oldest first, once the journal is loaded.
  std::vector<LogEntry> journal GUARDED_BY(mu);
  JournalIndex journalIndex GUARDED_BY(mu);
  std::shared_ptr<OfficeState> office GUARDED_BY(mu);
  // The HTTP edge's replies of the whole list, kept per revision; core holds them without
  // knowing their type.
  std::shared_ptr<ListReplies> listReplies GUARDED_BY(mu);
  // Attachment id -> author of the client a save took it off ("" when clients of different
  // authors dropped it, which leaves it to a head). Memory only: after a restart such a file is
  // a head's to delete.
  std::unordered_map<std::string, std::string> droppedFiles GUARDED_BY(mu);

  // Loads the clients and staff files of the data folder.
  void load() EXCLUDES(mu);
  // Writes the clients file with every change made so far, then the day's backup copy, and
  // returns once they are on disk (or the write failed). Saves that arrive while a write is
  // under way wait and are written together by the next one; a failed write fails every save it
  // held, and their changes stay in memory for the next write. The lock is let go while the
  // files are written: positions, pointers and references into the store taken before the call
  // do not survive it.
  Status commit() REQUIRES(mu);
  // Raises `rev` for a change kept outside the clients file (plan settings, author tours), so
  // that pages polling the revision fetch again. May wait for, or make, a write of the clients
  // file (see commit).
  Status raiseRev() REQUIRES(mu);
  // Writes the staff file.
  Status saveUsers() REQUIRES(mu);

 private:
  void initFirstAvatar() REQUIRES(mu);
  void setClients(std::vector<json> list) REQUIRES(mu);
  // The revision of the next write: what a change made now is stamped with.
  int64_t nextRev() const REQUIRES(mu) { return takenRev_ + 1; }
  // Stamps a record with the version of the change being made.
  void stamp(json& client) const REQUIRES(mu);
  // Writes the waiting saves' state as the next revision, without the lock during the write.
  void writePending() REQUIRES(mu);
  // Waits, without the lock, for the write under way to end.
  void waitForWrite() REQUIRES(mu);

  // One write of the clients file, shared by the saves that wait for it.
  struct Write {
    std::optional<Status> result;  // set once it ended
  };

  ClientList clients_ GUARDED_BY(mu);
  std::shared_ptr<const std::string> clientsJSON_ GUARDED_BY(mu) =
      std::make_shared<const std::string>("[]");
  ClientHistory history_ GUARDED_BY(mu);
  // The revision of the newest state handed to a write; `rev` when none is under way.
  int64_t takenRev_ GUARDED_BY(mu) = 0;
  // Changes were made since the last write took its state.
  bool dirty_ GUARDED_BY(mu) = false;
  bool writing_ GUARDED_BY(mu) = false;
  // The write the saves arriving now will share; made by the first of them.
  std::shared_ptr<Write> pending_ GUARDED_BY(mu);
  std::condition_variable written_;
};

// The store of the running program: the one made current by a StoreInUse, else one that the
// process keeps for code that runs before or without a data folder.
Store& store();

// Makes a store the current one for its lifetime (the program's run, a test), then puts the
// previous one back.
using StoreInUse = InUse<Store>;

// Loads the current store's files; takes its lock itself.
void loadStore();

// The clients file's form: a compact array, keys in ascending byte order, "[]" when empty.
std::string encodeClients(const std::vector<json>& list);

// The current store's writes (see Store).
Status commitStore() REQUIRES(store().mu);
Status saveUsers() REQUIRES(store().mu);

// Staff look-ups in the current store. The pointer stays valid until the account list changes.
User* findUser(std::string_view id) REQUIRES(store().mu);
User* findUserByName(std::string_view name) REQUIRES(store().mu);
// A new account in *out (not yet in the list), or a refusal (Fault::badInput, Russian text); the
// name must not be taken.
Status newUser(std::string_view name, std::string_view password, std::string_view role, User* out)
    REQUIRES(store().mu);
// The same with the password's salt and hash made beforehand, outside the store lock.
Status newUser(std::string_view name, std::string_view password, std::string_view role,
               PassHash pass, User* out) REQUIRES(store().mu);

// One request's change of the staff record. It keeps the record as it was, so that a change
// whose file write failed is undone in memory too: otherwise it would look done until the next
// restart silently brings the old file back (a deleted agent's password and sessions working
// again). The store lock is held for the object's whole life.
class StaffChange {
 public:
  StaffChange() REQUIRES(store().mu) : before_(store().staff) {}
  // Writes the staff file; on failure puts the record back and returns the failure.
  Status save() REQUIRES(store().mu);

 private:
  UsersFile before_;
};

// Number of elements in the clients file on disk, read without the store; 0 when the file is
// missing or is not a JSON array.
size_t legacyCount();

}  // namespace kr
