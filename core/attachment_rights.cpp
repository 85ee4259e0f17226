/*
 * Decides about deleting a file from two sources: the clients that hold it now, and a map in the
 * store from file id to the author of the client that lost it. Saves and deletions fill the map
 * through noteDroppedFiles, fileDeleteRefusal consults it only when no client holds the file, and
 * forgetDroppedFile removes the entry.
 */
#include "core/attachment_rights.h"

#include <algorithm>
#include <unordered_map>

#include "core/client.h"
#include "core/json_fields.h"
#include "core/store.h"

namespace kr {
namespace {

std::unordered_map<std::string, std::string>& droppedFiles() REQUIRES(store().mu) {
  return store().droppedFiles;
}

bool holds(const json& client, std::string_view id) {
  std::vector<std::string> ids = clientFileIds(client);
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

}  // namespace

void noteDroppedFiles(const json& before, const json* after) {
  std::string author = textAt(before, "createdBy");
  for (const std::string& id : clientFileIds(before)) {
    if (after && holds(*after, id)) continue;
    auto [it, fresh] = droppedFiles().emplace(id, author);
    // A file dropped by clients of two authors keeps an empty author, so neither of them passes as
    // its owner afterwards.
    if (!fresh && it->second != author) it->second.clear();
  }
}

std::string fileDeleteRefusal(std::string_view id, const User& user) {
  bool held = false;
  const ClientList& list = store().clients();
  for (size_t i = 0; i < list.size(); i++) {
    if (!list.holds(i, id)) continue;  // most cards hold no file of that id
    json client = list[i];
    if (!holds(client, id)) continue;
    // One client the user may not delete is enough to refuse, even if earlier holders allowed it.
    if (!mayDeleteClient(client, user)) return kDeleteClientRefused;
    held = true;
  }
  if (held || user.role == kRoleAdmin) return "";
  auto dropped = droppedFiles().find(std::string(id));
  if (dropped == droppedFiles().end()) return kDeleteFileRefused;
  // mayDeleteClient reads only `createdBy` of a client, so a stand-alone object with that key gets
  // the same rule.
  if (!mayDeleteClient(json{{"createdBy", dropped->second}}, user)) return kDeleteClientRefused;
  return "";
}

void forgetDroppedFile(std::string_view id) {
  droppedFiles().erase(std::string(id));
}

}  // namespace kr
