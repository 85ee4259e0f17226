#include "server/clients_api.h"

#include <fmt/format.h>

#include <charconv>

#include "core/attachment_rights.h"
#include "core/client.h"
#include "core/client_merge.h"
#include "core/crypto.h"
#include "core/journal.h"
#include "core/json_fields.h"
#include "core/labels.h"
#include "core/log.h"
#include "core/store.h"
#include "core/text.h"
#include "core/tz.h"
#include "server/body.h"
#include "server/list_replies.h"
#include "server/store_reply.h"
#include "telegram/notify.h"

namespace kr {
namespace {

// Keys a page can never change on a stored client.
constexpr const char* kServerKept[] = {"id",    "created", "createdBy", "tgChat",
                                       "tgSub", "tgSubAt", "tgCode"};

// The plan settings as every reply carries them.
ojson planSettings() REQUIRES(store().mu) {
  ojson j;
  j["kpi"] = store().staff.kpi < 1 ? 10 : store().staff.kpi;
  j["share"] = store().staff.share.value_or(30);
  j["kpiPct"] = plainNumber(store().staff.kpiPct.value_or(1));
  return j;
}

void replyClient(Call& call, const json& client) REQUIRES(store().mu) {
  writeJSON(call.res, json{{"rev", store().rev}, {"client", client}});
}

// An integer field; nothing when missing, null, fractional or not a number.
std::optional<int64_t> fieldInt(const json& body, std::string_view key) {
  const json* v = field(body, key);
  if (!v || !v->is_number()) return std::nullopt;
  if (v->is_number_float()) return std::nullopt;
  return v->get<int64_t>();
}

// The 409 of a save that both the caller and a colleague changed in the same fields.
void replyConflict(Call& call, const json& stored, const std::vector<std::string>& keys)
    REQUIRES(store().mu) {
  bool visa = isVisaClient(stored);
  std::string fields;
  for (const std::string& key : keys) {
    std::string_view label = anyFieldLabel(key, visa);
    if (!fields.empty()) fields += ", ";
    fields += label.empty() ? key : std::string(label);
  }
  std::string who = trimSpace(textAt(stored, "updatedBy"));
  std::string text = who.empty() ? "Пока карточка была открыта, её изменили"
                                 : "Пока карточка была открыта, её изменил " + who;
  text += ": " + fields + ". Выберите, что оставить, и сохраните снова";
  call.res.status = 409;
  json body = {{"error", text}, {"client", stored}, {"conflicts", keys}};
  call.res.setContent(dumpJSON(body) + "\n", "application/json; charset=utf-8");
}

// A save that names the version it was made from and that is no longer the stored one is
// merged with the stored record; false (with the 409 sent) when both changed the same field.
bool mergeWithStored(Call& call, const json& stored, json& c) REQUIRES(store().mu) {
  auto ver = c.find("ver");
  if (ver == c.end()) return true;  // an older page or the external API: the record as sent
  std::optional<int64_t> base;
  if (ver->is_number_integer()) base = ver->get<int64_t>();
  c.erase(ver);
  if (!base || *base == clientVer(stored)) return true;
  std::optional<json> was = store().clientVersion(textAt(stored, "id"), *base);
  ClientMerge m = mergeClient(stored, was ? &*was : nullptr, c);
  if (!m.conflicts.empty()) {
    replyConflict(call, stored, m.conflicts);
    return false;
  }
  c = std::move(m.client);
  return true;
}

// The revision a page asks for the changes after; nothing when it asks for the whole list.
std::optional<int64_t> sinceParam(const Request& req, bool* bad) {
  std::string text = req.queryValue("since");
  if (text.empty()) return std::nullopt;
  int64_t since = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), since);
  *bad = ec != std::errc() || end != text.data() + text.size() || since < 0;
  return since;
}

}  // namespace

void handleRev(Call& call) REQUIRES(store().mu) {
  writeJSON(call.res, json{{"rev", store().rev}});
}

void handleClients(Call& call) REQUIRES(store().mu) {
  bool bad = false;
  std::optional<int64_t> since = sinceParam(call.req, &bad);
  if (bad) return jsonError(call.res, 400, "Неверный номер версии списка");
  ojson plan = planSettings();
  std::optional<ClientsDelta> delta;
  if (since) delta = store().clientsSince(*since);
  // Spliced by hand so the list is not encoded again for every poll.
  std::string tail;
  if (delta) {
    tail = fmt::format(",\"deleted\":{},\"full\":false", json(delta->deleted).dump());
  } else if (since) {
    tail = ",\"full\":true";
  }
  std::string rest =
      fmt::format("{},\"kpi\":{},\"kpiPct\":{},\"rev\":{},\"share\":{}}}\n", tail,
                  plan["kpi"].dump(), plan["kpiPct"].dump(), store().rev, plan["share"].dump());
  if (!delta) return replyWholeList(call, rest);
  call.res.setHeader("Cache-Control", "no-store");
  call.res.setContent("{\"clients\":" + delta->changedJSON + rest,
                      "application/json; charset=utf-8");
}

void handleSettings(Call& call) REQUIRES(store().mu) {
  json body = bodyObject(call.req);
  int64_t kpi = fieldInt(body, "kpi").value_or(0);
  std::optional<int64_t> share = fieldInt(body, "share");
  std::optional<double> kpiPct = fieldNumber(body, "kpiPct");
  if (kpi < 1 || kpi > 1000) return jsonError(call.res, 400, "План должен быть от 1 до 1000 туров");
  if (share && (*share < 0 || *share > 100)) {
    return jsonError(call.res, 400, "Процент агенту должен быть от 0 до 100");
  }
  if (kpiPct && (*kpiPct < 0 || *kpiPct > 50)) {
    return jsonError(call.res, 400, "Процент KPI должен быть от 0 до 50");
  }
  StaffChange change;
  store().staff.kpi = kpi;
  if (share) store().staff.share = share;
  if (kpiPct) store().staff.kpiPct = kpiPct;
  if (!saveStaff(change, call.res)) return;
  logIfFailed(store().raiseRev(), "Файл данных не записан");
  ojson reply = planSettings();
  reply["rev"] = store().rev;
  writeJSON(call.res, reply);
}

void handleAddClient(Call& call) REQUIRES(store().mu) {
  auto client = readClient(call.req, call.res);
  if (!client) return;
  const User u = *call.user;  // a copy: the staff may change while the file is written
  int64_t now = nowMs();
  json& c = *client;
  c["id"] = randHex(6);
  c["created"] = now;
  c["createdBy"] = u.name;
  fixAgent(c, nullptr, u);
  c["updated"] = now;
  c["updatedBy"] = u.name;
  store().appendClient(c);
  const json stored = store().clients().back();  // with its version
  if (!commit(call)) return;
  logClient(nullptr, stored, u);
  notifyChange(nullptr, stored, u);
  replyClient(call, stored);
}

void handleSaveClient(Call& call) REQUIRES(store().mu) {
  const std::string& id = call.param("id");
  long index = store().findClient(id);
  if (index < 0) return jsonError(call.res, 404, "Клиент не найден — возможно, его удалили");
  auto client = readClient(call.req, call.res);
  if (!client) return;
  const User u = *call.user;  // a copy: the staff may change while the file is written
  json& c = *client;
  const json old = store().clients()[index];
  if (!mergeWithStored(call, old, c)) return;
  for (const char* key : kServerKept) {
    auto kept = old.find(key);
    if (kept != old.end()) {
      c[key] = *kept;
    } else {
      c.erase(key);
    }
  }
  c["id"] = id;
  fixAgent(c, &old, u);
  bool wasNew = old.value("leadNew", json(false)) == json(true);
  bool staysNew = c.value("leadNew", json(false)) == json(true);
  if (wasNew && !staysNew && trimSpace(textAt(c, "owner")).empty()) c["owner"] = u.name;
  c["updated"] = nowMs();
  c["updatedBy"] = u.name;
  store().replaceClient(index, c);
  noteDroppedFiles(old, &c);
  const json stored = store().clients()[index];  // with its version
  if (!commit(call)) return;
  logClient(&old, stored, u);
  notifyChange(&old, stored, u);
  replyClient(call, stored);
}

void handleDeleteClient(Call& call) REQUIRES(store().mu) {
  long index = store().findClient(call.param("id"));
  if (index < 0) {
    call.res.status = 204;
    return;
  }
  const User u = *call.user;  // a copy: the staff may change while the file is written
  json gone = store().clients()[index];
  if (!mayDeleteClient(gone, u)) return jsonError(call.res, 403, kDeleteClientRefused);
  store().eraseClient(index);
  noteDroppedFiles(gone, nullptr);
  if (!commit(call)) return;
  addLog({0, u.name, "delete", isVisaClient(gone) ? "visa" : "tour", textAt(gone, "id"),
          textAt(gone, "name"), "Карточка удалена"});
  writeJSON(call.res, json{{"rev", store().rev}});
}

void handleImport(Call& call) REQUIRES(store().mu) {
  json list = parseBody(call.req, kImportLimit);
  bool ok = list.is_array() &&
            std::all_of(list.begin(), list.end(), [](const json& c) { return c.is_object(); });
  if (!ok) return jsonError(call.res, 400, "Это не файл копии клиентов");
  std::vector<json> restored;
  restored.reserve(list.size());
  for (json& c : list) {
    if (textAt(c, "id").empty()) c["id"] = randHex(6);
    restored.push_back(std::move(c));
  }
  store().importClients(std::move(restored));
  if (!commit(call)) return;
  writeJSON(call.res, json{{"rev", store().rev}});
}

}  // namespace kr
