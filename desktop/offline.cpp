// The offline layer in front of the agent proxy: answers the page's start-up reads and the
// client list from the copy when the server is out of reach, queues new clients and changes,
// and shows the queued items over a fresh list.
#include "desktop/offline.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <set>

#include "core/client.h"
#include "core/crypto.h"
#include "core/json_parse.h"
#include "core/text.h"
#include "core/tz.h"
#include "desktop/offline_store.h"
#include "desktop/offline_sync.h"
#include "server/api_routes.h"

namespace kr {
namespace {

constexpr size_t kMaxBody = 1 << 20;

const char* kNoLink =
    "Нет связи с главным компьютером — в офлайн-режиме это недоступно. Можно добавлять и менять "
    "клиентов, остальное — когда появится связь.";
const char* kNoLogin =
    "Нет связи с главным компьютером. Войти без связи нельзя — если вы уже входили на этом "
    "компьютере, программа откроется сама.";

void offWrite(Response& res, int status, const std::string& bytes, bool offline) {
  if (offline) res.setHeader("X-Offline", "1");
  res.status = status;
  res.setContent(bytes, "application/json; charset=utf-8");
}

void offError(Response& res, int status, std::string_view message) {
  offWrite(res, status, dumpJSON(json{{"error", message}}), true);
}

// GET /api/status, /api/me, /api/groups.
bool handleCopied(Response& res, const std::string& path, const std::string& token) {
  OffReply r = offFwd("GET", path, token, "");
  MutexLock lock(offCopy().mu);
  if (!r.offline) {
    offCopy().offline = false;
    if (r.status == 200) {
      if (path == "/api/status") {
        offCopy().cache.status = r.body;
      } else if (path == "/api/me") {
        offCopy().cache.me[tokHash(token)] = r.body;
      } else {
        offCopy().cache.groups = r.body;
      }
      offSaveCache();
    }
    offWrite(res, r.status, r.body, false);
    if (!offCopy().queue.empty()) offSyncLater();
    return true;
  }
  offCopy().offline = true;
  if (path == "/api/me") {
    auto it = offCopy().cache.me.find(tokHash(token));
    if (it == offCopy().cache.me.end()) {
      offError(res, 401, "login");
    } else {
      offWrite(res, 200, it->second, true);
    }
    return true;
  }
  const std::string& copied =
      path == "/api/status" ? offCopy().cache.status : offCopy().cache.groups;
  if (copied.empty()) return false;
  offWrite(res, 200, copied, true);
  return true;
}

bool handleLogin(Response& res, const Request& req) {
  OffReply r = offFwd("POST", "/api/login", "", req.body.substr(0, kMaxBody));
  if (r.offline) {
    offSetOnline(false);
    offError(res, 503, kNoLogin);
    return true;
  }
  if (r.status == 200) {
    json reply = parseJSON(r.body);
    if (reply.is_object() && reply.contains("token") && reply["token"].is_string() &&
        !reply["token"].get<std::string>().empty()) {
      MutexLock lock(offCopy().mu);
      offCopy().cache.me[tokHash(reply["token"].get<std::string>())] =
          dumpJSON(reply.contains("user") ? reply["user"] : json());
      offSaveCache();
    }
  }
  offSetOnline(true);
  offWrite(res, r.status, r.body, false);
  return true;
}

bool handleRev(Response& res, const std::string& token) {
  OffReply r = offFwd("GET", "/api/rev", token, "");
  if (!r.offline) {
    offSetOnline(true);
    offWrite(res, r.status, r.body, false);
    return true;
  }
  MutexLock lock(offCopy().mu);
  offCopy().offline = true;
  if (offCopy().cache.clients.empty()) return false;
  json list = offClients();
  offWrite(res, 200, dumpJSON(json{{"rev", list.contains("rev") ? list["rev"] : json(0)}}), true);
  return true;
}

// The queued items laid over the server's list, each marked `pending`.
std::string offMergeView(const std::string& bytes) REQUIRES(offCopy().mu) {
  json reply = parseJSON(bytes);
  if (reply.is_discarded() || !reply.is_object()) return bytes;
  json clients =
      reply.contains("clients") && reply["clients"].is_array() ? reply["clients"] : json::array();
  for (const OffItem& item : offCopy().queue) {
    json view = item.body;
    view["pending"] = true;
    if (item.kind == "post") {
      view["id"] = item.tempId;
      clients.push_back(std::move(view));
      continue;
    }
    view["id"] = item.id;
    for (json& c : clients) {
      if (c.is_object() && c.contains("id") && c["id"] == item.id) c = view;
    }
  }
  reply["clients"] = std::move(clients);
  return dumpJSON(reply);
}

// A change list of the server (GET /api/clients?since=) laid over the list object it follows.
void applyChanges(json& list, const json& changes) {
  json& clients = list["clients"];
  std::set<std::string> gone;
  if (changes.contains("deleted") && changes["deleted"].is_array()) {
    for (const json& id : changes["deleted"]) {
      if (id.is_string()) gone.insert(id.get<std::string>());
    }
  }
  std::map<std::string, json> changed;
  std::vector<std::string> order;
  if (changes.contains("clients") && changes["clients"].is_array()) {
    for (const json& c : changes["clients"]) {
      std::string id = c.is_object() ? c.value("id", "") : "";
      if (id.empty()) continue;
      if (changed.emplace(id, c).second) order.push_back(id);
    }
  }
  json out = json::array();
  for (json& c : clients) {
    std::string id = c.is_object() ? c.value("id", "") : "";
    if (gone.contains(id)) continue;
    auto it = changed.find(id);
    if (it == changed.end()) {
      out.push_back(std::move(c));
      continue;
    }
    out.push_back(std::move(it->second));
    changed.erase(it);
  }
  for (const std::string& id : order) {
    auto it = changed.find(id);
    if (it != changed.end()) out.push_back(std::move(it->second));
  }
  clients = std::move(out);
  for (const char* key : {"rev", "kpi", "kpiPct", "share"}) {
    if (changes.contains(key)) list[key] = changes[key];
  }
}

// `since` is the revision of the page's list (0: it asks for the whole list). With the copy
// exactly the server's list, only the changes since it cross the network; the page gets them
// as they came when its list is the copy's, else the whole list.
bool handleClientList(Response& res, const std::string& token, int64_t since) {
  bool waiting;
  int64_t exact;
  {
    MutexLock lock(offCopy().mu);
    waiting = !offCopy().queue.empty();
    exact = offCopy().exactRev;
  }
  // A run the ticker has started counts too: the list is asked for once it has ended.
  if (waiting) {
    offSyncAndWait();
    exact = 0;
  }
  std::string path = "/api/clients";
  if (exact > 0) path += "?since=" + std::to_string(exact);
  OffReply r = offFwd("GET", path, token, "");
  MutexLock lock(offCopy().mu);
  if (r.offline) {
    offCopy().offline = true;
    if (offCopy().cache.clients.empty()) return false;
    offWrite(res, 200, offCopy().cache.clients, true);
    return true;
  }
  offCopy().offline = false;
  if (r.status != 200) {
    offWrite(res, r.status, r.body, false);
    return true;
  }
  json reply = parseJSON(r.body);
  bool changesOnly = reply.is_object() && reply.value("full", true) == false;
  std::string whole = r.body;
  // The copy must still be the one the changes follow (no offline write in between).
  if (changesOnly) {
    // An offline write changed the copy meanwhile: the changes no longer fit it.
    if (offCopy().exactRev != exact) {
      lock.unlock();
      return handleClientList(res, token, 0);
    }
    json list = offClients();
    applyChanges(list, reply);
    whole = dumpJSON(list);
  }
  if (!offCopy().queue.empty()) {
    offWrite(res, r.status, offMergeView(whole), false);
    return true;
  }
  offCopy().cache.clients = whole;
  offCopy().cache.at = nowMs();
  offSaveCache();
  json rev = reply.is_object() ? reply.value("rev", json(0)) : json(0);
  offCopy().exactRev = rev.is_number_integer() ? rev.get<int64_t>() : 0;
  offWrite(res, r.status, changesOnly && since == exact ? r.body : whole, false);
  return true;
}

bool isQueuedFor(const OffItem& item, const std::string& id) {
  if (item.kind == "post") return item.tempId == id;
  // An item whose new client reached the server while it was changed again keeps its
  // temporary id too.
  return item.id == id || (!item.tempId.empty() && item.tempId == id);
}

// Changes one client of the copy and its queue item. False when the copy does not list it.
bool queuePut(json& clients, const std::string& id, json& body, const std::string& token,
              int64_t now, json* view) REQUIRES(offCopy().mu) {
  bool found = false;
  json base;
  for (json& c : clients) {
    if (!c.is_object() || !c.contains("id") || c["id"] != id) continue;
    body["id"] = id;
    for (const char* k : {"created", "createdBy"}) {
      if (c.contains(k)) body[k] = c[k];
    }
    if (!found) base = c;
    found = true;
    c = body;
    c["pending"] = true;
  }
  if (!found) return false;
  std::string name = body["name"].get<std::string>();
  bool queued = false;
  for (OffItem& item : offCopy().queue) {
    if (!isQueuedFor(item, id)) continue;
    item.body = body;
    item.name = name;
    item.at = now;
    queued = true;
  }
  if (!queued) {
    base.erase("pending");
    offCopy().queue.push_back(OffItem{"put", "", id, base, body, token, now, name});
  }
  for (const json& c : clients) {
    if (c.is_object() && c.contains("id") && c["id"] == id) {
      *view = c;
      break;
    }
  }
  return true;
}

// Takes a new client or a change into the copy and the queue.
bool offQueueWrite(Response& res, const std::string& method, const std::string& id,
                   const std::string& bytes, const std::string& token) {
  // The server's own check of a client, so that nothing is queued that it would refuse.
  ClientBody checked = parseClient(bytes);
  if (!checked.client) {
    offError(res, 400, checked.error);
    return true;
  }
  json& body = *checked.client;
  MutexLock lock(offCopy().mu);
  offCopy().offline = true;
  if (offCopy().cache.clients.empty()) return false;
  if (!offCopy().cache.me.contains(tokHash(token))) {
    offError(res, 401, "login");
    return true;
  }
  body.erase("pending");
  json list = offClients();
  json& clients = list["clients"];
  int64_t now = nowMs();
  std::string who = offMeName(token);
  body["updated"] = now;
  body["updatedBy"] = who;
  json view;
  if (method == "POST") {
    std::string tempId = "off" + randHex(5);
    body["id"] = tempId;
    body["created"] = now;
    body["createdBy"] = who;
    std::string name = body["name"].get<std::string>();
    offCopy().queue.push_back(OffItem{"post", tempId, "", nullptr, body, token, now, name});
    view = body;
    view["pending"] = true;
    clients.push_back(view);
  } else if (!queuePut(clients, id, body, token, now, &view)) {
    offError(res, 404, "Клиент не найден в копии");
    return true;
  }
  offPutClients(list);
  offSaveQueue();
  json reply = {
      {"rev", list.contains("rev") ? list["rev"] : json(0)}, {"client", view}, {"offline", true}};
  offWrite(res, 200, dumpJSON(reply), true);
  return true;
}

// `id` is the changed client's, "" for a new one.
bool handleClientWrite(Response& res, const Request& req, const std::string& id,
                       const std::string& token) {
  std::string body = req.body.substr(0, kMaxBody);
  // A client made offline exists only here until its item is sent.
  if (req.method == "PUT" && id.starts_with("off")) {
    return offQueueWrite(res, req.method, id, body, token);
  }
  std::string path = req.target.substr(0, req.target.find('?'));
  OffReply r = offFwd(req.method, path, token, body);
  if (r.offline) return offQueueWrite(res, req.method, id, body, token);
  offSetOnline(true);
  offWrite(res, r.status, r.body, false);
  return true;
}

}  // namespace

bool offlineHandle(Response& res, const Request& req) {
  {
    MutexLock lock(offCopy().mu);
    offLoad();
  }
  std::string token = req.header("X-Token");
  Match m = matchRoute(crmRouter(), req.method, req.path);
  switch (offlineUse(m, req.method)) {
    case Offline::refuse:
      return false;
    case Offline::copy:
      return handleCopied(res, req.path, token);
    case Offline::login:
      return handleLogin(res, req);
    case Offline::revision:
      return handleRev(res, token);
    case Offline::clientList: {
      int64_t since = 0;
      std::string text = req.queryValue("since");
      std::from_chars(text.data(), text.data() + text.size(), since);
      return handleClientList(res, token, since);
    }
    case Offline::queue: {
      auto id = m.params.find("id");
      return handleClientWrite(res, req, id == m.params.end() ? "" : id->second, token);
    }
  }
  return false;
}

Offline offlineUse(const Match& m, std::string_view method) {
  // A GET row also answers HEAD, which the copy does not.
  if (!m.route || m.route->method != method) return Offline::refuse;
  return m.route->offline;
}

void offProxyError(Response& res) {
  bool copied;
  {
    MutexLock lock(offCopy().mu);
    offLoad();
    copied = !offCopy().cache.clients.empty();
    if (copied) offCopy().offline = true;
  }
  if (copied) return offError(res, 503, kNoLink);
  jsonError(res, 502, "offline");
}

void handleOfflineInfo(Call& call) {
  MutexLock lock(offCopy().mu);
  offLoad();
  ojson info;
  info["offline"] = offCopy().offline;
  info["queue"] = offCopy().queue.size();
  ojson names = ojson::array();
  for (const OffItem& item : offCopy().queue) names.push_back(item.name);
  info["names"] = std::move(names);
  info["at"] = offCopy().cache.at;
  info["hasCopy"] = !offCopy().cache.clients.empty();
  info["lastErr"] = offCopy().lastErr;
  info["syncing"] = offCopy().syncing;
  info["sent"] = offCopy().sent;
  if (call.req.queryValue("ack") == "1") offCopy().sent = 0;
  writeJSON(call.res, info);
}

}  // namespace kr
