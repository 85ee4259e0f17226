#include "core/store.h"

#include <filesystem>

#include "core/attachments.h"
#include "core/backup.h"
#include "core/datadir.h"
#include "core/files.h"
#include "core/journal.h"
#include "core/json_parse.h"
#include "core/log.h"
#include "core/session.h"
#include "core/tz.h"

namespace kr {

std::mutex storeMu;
usersFile staff;
int64_t rev = 0;
std::string clientsJSON = "[]";

namespace {

// Guarded by storeMu: the records and, at the same positions, their compact encodings.
std::vector<json> clients;
std::vector<std::string> encoded;

// The list from the kept encodings. Requires: storeMu held.
std::string joinEncoded() {
  size_t size = 2;
  for (const std::string& e : encoded) size += e.size() + 1;
  std::string out;
  out.reserve(size);
  out.push_back('[');
  for (size_t i = 0; i < encoded.size(); i++) {
    if (i) out.push_back(',');
    out += encoded[i];
  }
  out.push_back(']');
  return out;
}

// The first head gets the built-in avatar once. Requires: storeMu held.
void initFirstAvatar() {
  if (staff.AvaInit) return;
  User* first = nullptr;
  for (User& u : staff.Users) {
    if (u.Role == kRoleAdmin && (!first || u.Created < first->Created)) first = &u;
  }
  if (!first) return;
  if (first->Avatar.empty()) first->Avatar = "kalm";
  staff.AvaInit = true;
  if (std::string err = saveUsers(); !err.empty()) logLine("Файл сотрудников не записан: " + err);
}

// Files and folders that an older version left readable to every user of the computer.
void makeDataPrivate() {
  for (const char* name : {kClientsFile, kStaffFile, kJournalFile, kBackupFolder, kAttachFolder}) {
    makePrivate(dataPath(name));
  }
}

}  // namespace

const std::vector<json>& clientList() {
  return clients;
}

long findClientIndex(std::string_view id) {
  for (size_t i = 0; i < clients.size(); i++) {
    auto it = clients[i].find("id");
    if (it != clients[i].end() && it->is_string() && it->get_ref<const std::string&>() == id) {
      return static_cast<long>(i);
    }
  }
  return -1;
}

void appendClient(json client) {
  encoded.push_back(dumpJSON(client));
  clients.push_back(std::move(client));
}

void replaceClient(size_t index, json client) {
  encoded[index] = dumpJSON(client);
  clients[index] = std::move(client);
}

void eraseClient(size_t index) {
  encoded.erase(encoded.begin() + static_cast<long>(index));
  clients.erase(clients.begin() + static_cast<long>(index));
}

void replaceAllClients(std::vector<json> list) {
  clients = std::move(list);
  encoded.clear();
  encoded.reserve(clients.size());
  for (const json& c : clients) encoded.push_back(dumpJSON(c));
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

bool decodeClients(std::string_view text, std::vector<json>* out) {
  json j = parseJSON(text);
  if (j.is_discarded() || !j.is_array()) return false;
  std::vector<json> list;
  list.reserve(j.size());
  for (json& c : j) {
    if (!c.is_object()) return false;
    list.push_back(std::move(c));
  }
  *out = std::move(list);
  return true;
}

void loadStore() {
  std::lock_guard<std::mutex> lock(storeMu);
  std::vector<json> list;
  std::string path = dataPath(kClientsFile), text;
  if (readFile(path, &text) && !decodeClients(text, &list)) {
    list.clear();
    // The first commit would replace it: keep it under another name so nothing is lost.
    keepUnreadable(path, "Файл клиентов не читается", "; список клиентов пуст");
  }
  replaceAllClients(std::move(list));
  staff = usersFile{};
  if (readFile(dataPath(kStaffFile), &text) && !decodeUsersFile(text, &staff)) {
    logLine("Файл сотрудников не читается: " + dataPath(kStaffFile));
  }
  // Tokens in clear from an older version leave the disk now, not at the next sign-in.
  if (tidySessions(&staff, nowMs())) {
    if (std::string err = saveUsers(); !err.empty()) logLine("Файл сотрудников не записан: " + err);
  }
  initFirstAvatar();
  clientsJSON = joinEncoded();
  rev = nowMs();
  makeFolders(dataPath(kBackupFolder));
  makeDataPrivate();
}

std::string commitErr() {
  clientsJSON = joinEncoded();
  const std::string& bytes = clientsJSON;
  std::string err = writeAtomic(dataPath(kClientsFile), bytes);
  if (!err.empty()) return err;
  rev++;
  dailyBackup(bytes);
  return "";
}

std::string saveUsers() {
  return writeAtomic(dataPath(kStaffFile), encodeUsersFile(staff));
}

std::string StaffChange::save() {
  std::string err = saveUsers();
  if (!err.empty()) staff = before_;
  return err;
}

size_t legacyCount() {
  std::string text;
  if (!readFile(dataPath(kClientsFile), &text)) return 0;
  json j = parseJSON(text);
  return !j.is_discarded() && j.is_array() ? j.size() : 0;
}

}  // namespace kr
