#include "core/store.h"

#include <atomic>
#include <filesystem>

#include "core/attachments.h"
#include "core/backup.h"
#include "core/client_merge.h"
#include "core/datadir.h"
#include "core/files.h"
#include "core/journal.h"
#include "core/json_parse.h"
#include "core/log.h"
#include "core/session.h"
#include "core/tz.h"

namespace kr {

namespace {

// Files and folders that an older version left readable to every user of the computer.
void makeDataPrivate() {
  for (const char* name : {kClientsFile, kStaffFile, kJournalFile, kBackupFolder, kAttachFolder}) {
    makePrivate(dataPath(name));
  }
}

}  // namespace

Store& store() {
  return InUse<Store>::current();
}

// The first head gets the built-in avatar once.
void Store::initFirstAvatar() {
  if (staff.avaInit) return;
  User* first = nullptr;
  for (User& u : staff.users) {
    if (u.role == kRoleAdmin && (!first || u.created < first->created)) first = &u;
  }
  if (!first) return;
  if (first->avatar.empty()) first->avatar = "kalm";
  staff.avaInit = true;
  logIfFailed(saveUsers(), "Файл сотрудников не записан");
}

long Store::findClient(std::string_view id) const {
  for (size_t i = 0; i < clients_.size(); i++) {
    if (clients_.id(i) == id && !id.empty()) return static_cast<long>(i);
  }
  return -1;
}

// Every change made before the next write takes its state gets the revision that write makes.
void Store::stamp(json& client) const {
  client["ver"] = nextRev();
}

void Store::appendClient(json client) {
  stamp(client);
  clients_.append(client);
}

void Store::replaceClient(size_t index, json client) {
  int64_t oldVer = clients_.ver(index);
  const std::string& id = clients_.id(index);
  // A record changed twice before one write keeps only the state that write carries.
  if (oldVer != nextRev() && !id.empty()) {
    history_.keepVersion(id, oldVer, std::string(clients_.encoded(index)));
  }
  stamp(client);
  clients_.replace(index, client);
}

void Store::eraseClient(size_t index) {
  if (!clients_.id(index).empty()) history_.noteDeleted(clients_.id(index), nextRev());
  clients_.erase(index);
}

void Store::setClients(std::vector<json> list) {
  clients_.assign(list);
}

void Store::importClients(std::vector<json> list) {
  for (json& c : list) c.erase("ver");
  setClients(std::move(list));
  history_.reset(nextRev());
}

std::optional<json> Store::clientVersion(std::string_view id, int64_t ver) const {
  return history_.version(id, ver);
}

std::optional<ClientsDelta> Store::clientsSince(int64_t since) const {
  if (!history_.answersSince(since, rev)) return std::nullopt;
  ClientsDelta out;
  out.changedJSON = "[";
  for (size_t i = 0; i < clients_.size(); i++) {
    if (clients_.ver(i) <= since) continue;
    if (out.changedJSON.size() > 1) out.changedJSON.push_back(',');
    out.changedJSON += clients_.encoded(i);
  }
  out.changedJSON.push_back(']');
  out.deleted = history_.deletedSince(since);
  return out;
}

std::string encodeClients(const std::vector<json>& list) {
  std::string out = "[";
  for (size_t i = 0; i < list.size(); i++) {
    if (i) out.push_back(',');
    out += dumpJSON(list[i]);
  }
  out.push_back(']');
  return out;
}

void Store::load() {
  MutexLock lock(mu);
  std::string path = dataPath(kClientsFile), text;
  bool read = readFile(path, &text);
  // Read element by element: the file is never held as one tree.
  if (!read || !clients_.load(std::move(text))) {
    setClients({});
    // The first commit would replace it: keep it under another name so nothing is lost.
    if (read) keepUnreadable(path, "Файл клиентов не читается", "; список клиентов пуст");
  }
  int64_t newest = 0;
  for (size_t i = 0; i < clients_.size(); i++) newest = std::max(newest, clients_.ver(i));
  staff = UsersFile{};
  if (readFile(dataPath(kStaffFile), &text) && !decodeUsersFile(text, &staff)) {
    logLine("Файл сотрудников не читается: " + dataPath(kStaffFile));
  }
  // Tokens in clear from an older version leave the disk now, not at the next sign-in.
  if (tidySessions(&staff, nowMs())) {
    logIfFailed(saveUsers(), "Файл сотрудников не записан");
  }
  initFirstAvatar();
  clientsJSON_ = clients_.join();
  // Versions from the file stay below every revision of this run, even after a clock step back.
  rev = std::max(nowMs(), newest);
  takenRev_ = rev;
  dirty_ = false;
  history_.reset(rev);
  logIfFailed(makeFolders(dataPath(kBackupFolder)), "Папка копий не создана");
  makeDataPrivate();
}

Status Store::commit() {
  dirty_ = true;
  if (!pending_) pending_ = std::make_shared<Write>();
  std::shared_ptr<Write> mine = pending_;
  while (!mine->result) {
    if (writing_) {
      waitForWrite();
    } else {
      writePending();
    }
  }
  return *mine->result;
}

void Store::writePending() {
  std::shared_ptr<Write> w = std::move(pending_);
  int64_t target = ++takenRev_;
  dirty_ = false;
  std::shared_ptr<const std::string> bytes = clients_.join();
  writing_ = true;
  mu.unlock();
  Status st = writeAtomic(dataPath(kClientsFile), *bytes);
  if (st.isOk()) dailyBackup(*bytes);
  mu.lock();
  writing_ = false;
  clientsJSON_ = std::move(bytes);
  // Replies kept for the list before it go (with the buffer they share): after a failed write
  // too, as the list then shows what memory holds.
  listReplies.reset();
  if (st.isOk()) {
    rev = target;
  } else {
    // Nothing was stamped past it: the next write takes the same number.
    if (!dirty_) takenRev_ = target - 1;
    dirty_ = true;
  }
  w->result = st;
  written_.notify_all();
}

void Store::waitForWrite() {
  std::unique_lock<std::mutex> lock(mu.native(), std::adopt_lock);
  written_.wait(lock, [this]() NO_THREAD_SAFETY_ANALYSIS { return !writing_; });
  lock.release();  // the caller's hold goes on
}

Status Store::raiseRev() {
  while (writing_) waitForWrite();
  // Changes not yet written (a failed write's) must not fall under the raised revision.
  if (dirty_) return commit();
  rev = ++takenRev_;
  return Status::ok();
}

Status Store::saveUsers() {
  return writeAtomic(dataPath(kStaffFile), encodeUsersFile(staff));
}

void loadStore() {
  store().load();
}

Status commitStore() {
  return store().commit();
}

Status saveUsers() {
  return store().saveUsers();
}

Status StaffChange::save() {
  Status st = saveUsers();
  if (!st.isOk()) store().staff = before_;
  return st;
}

size_t legacyCount() {
  std::string text;
  if (!readFile(dataPath(kClientsFile), &text) || !acceptJSON(text)) return 0;
  size_t n = 0;
  bool array = forEachElement(text, [&](size_t at) {
    n++;
    return valueEnd(text, at);
  });
  return array ? n : 0;
}

}  // namespace kr
