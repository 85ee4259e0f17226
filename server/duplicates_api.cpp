#include "server/duplicates_api.h"

#include <map>

#include "core/attachment_rights.h"
#include "core/client.h"
#include "core/duplicate_merge.h"
#include "core/duplicates.h"
#include "core/journal.h"
#include "core/json_fields.h"
#include "core/text.h"
#include "core/tz.h"
#include "server/body.h"
#include "server/store_reply.h"

namespace kr {
namespace {

constexpr size_t kMergeBodyLimit = 65536;

// The body's choices, key -> side; false when `choose` is there but is not an object of
// "keep" and "drop".
bool readChoices(const json& body, std::map<std::string, Side>* out) {
  auto it = body.find("choose");
  if (it == body.end() || it->is_null()) return true;
  if (!it->is_object()) return false;
  for (const auto& [key, v] : it->items()) {
    if (v == "keep") {
      (*out)[key] = Side::kept;
    } else if (v == "drop") {
      (*out)[key] = Side::dropped;
    } else {
      return false;
    }
  }
  return true;
}

// The 409 of a merge that must first be told which value to keep: the differing keys and both
// cards, so that the page can ask.
void replyChoices(Call& call, const std::vector<std::string>& keys, const json& kept,
                  const json& dropped) {
  call.res.status = 409;
  json body = {{"error", "Карточки различаются — выберите, что оставить"},
               {"conflicts", keys},
               {"keep", kept},
               {"drop", dropped}};
  writeJSON(call.res, body);
}

}  // namespace

void handleDuplicates(Call& call) REQUIRES(store().mu) {
  // A copy of the list shares its buffer; the search runs without the lock.
  ClientList list = store().clients();
  std::vector<DuplicateGroup> groups;
  {
    StoreUnlocked unlocked(call);
    groups = findDuplicates(list);
  }
  json out = json::array();
  for (const DuplicateGroup& g : groups) {
    out.push_back({{"ids", g.ids}, {"reason", duplicateReason(g.why)}});
  }
  writeJSON(call.res, json{{"groups", out}, {"rev", store().rev}});
}

void handleMergeClients(Call& call) REQUIRES(store().mu) {
  json body = parseBody(call.req, kMergeBodyLimit);
  std::map<std::string, Side> choose;
  if (!body.is_object() || !readChoices(body, &choose)) {
    return jsonError(call.res, 400, "Неверный запрос объединения карточек");
  }
  std::string keepId = textAt(body, "keep"), dropId = textAt(body, "drop");
  if (keepId.empty() || dropId.empty() || keepId == dropId) {
    return jsonError(call.res, 400, "Выберите две разные карточки");
  }
  long keepAt = store().findClient(keepId), dropAt = store().findClient(dropId);
  if (keepAt < 0 || dropAt < 0) {
    return jsonError(call.res, 404, "Клиент не найден — возможно, его удалили");
  }
  const json kept = store().clients()[keepAt];
  const json dropped = store().clients()[dropAt];
  if (isVisaClient(kept) != isVisaClient(dropped)) {
    return jsonError(call.res, 400, "Карточку визы нельзя объединить с карточкой тура");
  }
  DuplicateMerge m = mergeDuplicate(kept, dropped, choose);
  if (!m.conflicts.empty()) return replyChoices(call, m.conflicts, kept, dropped);
  const User u = *call.user;  // a copy: the staff may change while the file is written
  m.client["updated"] = nowMs();
  m.client["updatedBy"] = u.name;
  // Both changes go out in one write: the dropped card is never gone while its fields are not
  // yet on the kept one.
  store().replaceClient(static_cast<size_t>(keepAt), m.client);
  store().eraseClient(static_cast<size_t>(dropAt));
  noteDroppedFiles(dropped, &m.client);
  const json stored = store().clients()[store().findClient(keepId)];  // with its version
  if (!commit(call)) return;
  addLog({0, u.name, "merge", isVisaClient(kept) ? "visa" : "tour", keepId, textAt(stored, "name"),
          "Объединена с карточкой «" + trimSpace(textAt(dropped, "name")) + "» (" + dropId + ")"});
  writeJSON(call.res, json{{"rev", store().rev}, {"client", stored}, {"dropped", dropId}});
}

}  // namespace kr
