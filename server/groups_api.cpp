// The author-tour routes: every change is written whole, undone in memory when the write
// fails, raises the store revision and is journalled.
#include "server/groups_api.h"

#include "core/crypto.h"
#include "core/journal.h"
#include "core/log.h"
#include "core/store.h"
#include "core/tz.h"
#include "office/groups.h"
#include "server/body.h"

namespace kr {
namespace {

constexpr size_t kBodyLimit = 4 * 1024 * 1024;

// The position of the tour with that id, or -1.
long findGroup(const std::string& id) REQUIRES(store().mu) {
  const std::vector<Group>& list = groupList();
  for (size_t i = 0; i < list.size(); i++) {
    if (list[i].id == id) return static_cast<long>(i);
  }
  return -1;
}

// The body as a cleaned tour; on failure the 400 reply is written and nothing returned.
std::optional<Group> readGroup(Call& call) REQUIRES(store().mu) {
  Group g;
  json body = parseBody(call.req, kBodyLimit);
  if (body.is_discarded() || !decodeGroup(body, &g)) {
    jsonError(call.res, 400, "Неверные данные");
    return std::nullopt;
  }
  if (Status st = cleanGroup(&g, *call.user); !st.isOk()) {
    jsonError(call.res, 400, st.message);
    return std::nullopt;
  }
  return g;
}

void saveFailed(Call& call, const std::string& err) REQUIRES(store().mu) {
  jsonError(call.res, 500, "Не удалось сохранить: " + err);
}

// Pages polling the revision fetch the tours again. Done last: it may let go of the lock while
// the clients file is written.
void raiseRevision() REQUIRES(store().mu) {
  logIfFailed(store().raiseRev(), "Файл данных не записан");
}

void replyGroup(Call& call, const Group& g) REQUIRES(store().mu) {
  ojson reply;
  reply["rev"] = store().rev;
  reply["group"] = encodeGroup(g);
  writeJSON(call.res, reply);
}

}  // namespace

void handleGroups(Call& call) REQUIRES(store().mu) {
  ojson list = ojson::array();
  for (const Group& g : groupList()) list.push_back(encodeGroup(g));
  ojson reply;
  reply["rev"] = store().rev;
  reply["groups"] = std::move(list);
  writeJSON(call.res, reply);
}

void handleAddGroup(Call& call) REQUIRES(store().mu) {
  auto g = readGroup(call);
  if (!g) return;
  const User& u = *call.user;
  int64_t now = nowMs();
  g->id = randHex(6);
  g->created = g->updated = now;
  g->createdBy = g->updatedBy = u.name;
  std::vector<Group>& list = groupList();
  list.push_back(*g);
  if (Status st = saveGroups(); !st.isOk()) {
    list.pop_back();
    return saveFailed(call, st.message);
  }
  logGroup(nullptr, *g, u);
  raiseRevision();
  replyGroup(call, *g);
}

void handleSaveGroup(Call& call) REQUIRES(store().mu) {
  const std::string& id = call.param("id");
  long index = findGroup(id);
  if (index < 0) return jsonError(call.res, 404, "Тур не найден — возможно, его удалили");
  auto g = readGroup(call);
  if (!g) return;
  const User& u = *call.user;
  std::vector<Group>& list = groupList();
  Group prev = list[index];
  g->id = prev.id;
  g->created = prev.created;
  g->createdBy = prev.createdBy;
  g->updated = nowMs();
  g->updatedBy = u.name;
  list[index] = *g;
  if (Status st = saveGroups(); !st.isOk()) {
    list[index] = std::move(prev);
    return saveFailed(call, st.message);
  }
  logGroup(&prev, *g, u);
  raiseRevision();
  replyGroup(call, *g);
}

void handleDeleteGroup(Call& call) REQUIRES(store().mu) {
  long index = findGroup(call.param("id"));
  if (index < 0) {
    call.res.status = 204;
    return;
  }
  const User& u = *call.user;
  std::vector<Group>& list = groupList();
  if (u.role != kRoleAdmin && list[index].createdBy != u.name) {
    return jsonError(call.res, 403,
                     "Удалить тур может только руководитель или тот, кто его создал");
  }
  Group gone = list[index];
  list.erase(list.begin() + index);
  if (Status st = saveGroups(); !st.isOk()) {
    // Put it back like a failed change, so the list in memory stays what the file holds.
    list.insert(list.begin() + index, std::move(gone));
    return saveFailed(call, st.message);
  }
  addLog({0, u.name, "delete", "group", gone.id, gone.title, "Авторский тур удалён"});
  raiseRevision();
  ojson reply;
  reply["rev"] = store().rev;
  writeJSON(call.res, reply);
}

}  // namespace kr
