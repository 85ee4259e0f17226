// Requests of the offline layer to the server, the three-way merge, and the send runs that
// empty the queue once the server can be reached again.
#include "desktop/offline_sync.h"

#include <chrono>
#include <condition_variable>

#include "core/config.h"
#include "core/http_client.h"
#include "core/json_parse.h"
#include "desktop/chores.h"
#include "desktop/offline.h"

namespace kr {
namespace {

constexpr size_t kMaxReply = 64 << 20;

std::string serverBase() {
  std::string s;
  {
    MutexLock lock(runConfig().mu);
    s = runConfig().config.server;
  }
  if (!s.starts_with("http://") && !s.starts_with("https://")) s = "http://" + s;
  while (s.ends_with('/')) s.pop_back();
  return s;
}

const char* kRelogNew =
    "Войдите в программу заново, чтобы отправить сохранённых без связи клиентов";
const char* kRelogChanges =
    "Войдите в программу заново, чтобы отправить изменения, сделанные без связи";

OffSendResult offlineResult() {
  return {false, true, kOfflineErr, nullptr};
}

json withoutKeys(json obj, std::initializer_list<const char*> keys) {
  for (const char* k : keys) obj.erase(k);
  return obj;
}

OffSendResult sendPost(const OffItem& item) {
  json body = withoutKeys(item.body, {"pending", "offline", "id"});
  OffReply r = offFwd("POST", "/api/clients", item.token, dumpJSON(body));
  if (r.offline) return offlineResult();
  if (r.status == 401) return {false, false, kRelogNew, nullptr};
  if (r.status != 200) return {true, false, "Не отправлен «" + item.name + "»: " + r.body, nullptr};
  json reply = parseJSON(r.body);
  json client = reply.is_object() && reply.contains("client") ? reply["client"] : json();
  return {true, false, "", client.is_object() ? client : json()};
}

// The server's clients of this session, indexed by id; false with the result to return
// when they cannot be had.
bool serverClients(const OffItem& item, OffServerCopy& copy, OffSendResult* fail) {
  if (copy.contains(item.token)) return true;
  OffReply r = offFwd("GET", "/api/clients", item.token, "");
  if (r.offline) {
    *fail = offlineResult();
    return false;
  }
  if (r.status == 401) {
    *fail = {false, false, kRelogChanges, nullptr};
    return false;
  }
  // Without the server's list every client would look deleted and the change be dropped:
  // the item waits for the next run instead.
  if (r.status != 200) {
    *fail = {false, false, "Не отправлены изменения «" + item.name + "»: " + r.body, nullptr};
    return false;
  }
  std::map<std::string, json>& index = copy[item.token];
  json list = parseJSON(r.body);
  if (!list.is_object() || !list.contains("clients") || !list["clients"].is_array()) return true;
  for (const json& c : list["clients"]) {
    if (c.is_object() && c.contains("id") && c["id"].is_string()) index[c["id"]] = c;
  }
  return true;
}

OffSendResult sendPut(const OffItem& item, OffServerCopy& copy) {
  OffSendResult fail;
  if (!serverClients(item, copy, &fail)) return fail;
  std::map<std::string, json>& index = copy[item.token];
  auto it = index.find(item.id);
  if (it == index.end()) {
    return {true, false,
            "Клиент «" + item.name + "» уже удалён на главном компьютере — изменения не отправлены",
            nullptr};
  }
  json mine = withoutKeys(item.body, {"pending", "offline"});
  // The merge carries the server copy's `ver`: a colleague's change that lands between the
  // list and the save is merged by the server, or answered with 409 and the stored client,
  // which this side merges with again (its offline change wins, as in the first merge).
  for (int attempt = 0;; attempt++) {
    json result = offMerge(it->second, item.base, mine);
    OffReply r = offFwd("PUT", "/api/clients/" + item.id, item.token, dumpJSON(result));
    if (r.offline) return offlineResult();
    if (r.status == 401) return {false, false, kRelogChanges, nullptr};
    json reply = parseJSON(r.body);
    const json* stored =
        reply.is_object() && reply.contains("client") && reply["client"].is_object()
            ? &reply["client"]
            : nullptr;
    if (r.status == 409 && stored && attempt < 2) {
      it->second = *stored;
      continue;
    }
    if (r.status != 200) {
      std::string why = reply.is_object() && reply.contains("error") && reply["error"].is_string()
                            ? reply["error"].get<std::string>()
                            : r.body;
      return {true, false, "Не отправлены изменения «" + item.name + "»: " + why, nullptr};
    }
    it->second = stored ? *stored : result;
    return {true, false, "", it->second};
  }
}

// The first item was sent while the user changed it again: the new change must not be lost
// with the item. It stays, now as a change to what the server holds. False when it cannot.
bool keepEditedItem(const OffItem& sentCopy, const OffSendResult& r) REQUIRES(offCopy().mu) {
  OffItem& first = offCopy().queue.front();
  if (first.body == sentCopy.body || !r.sent.is_object()) return false;
  if (first.kind == "post") {
    const json* id = r.sent.contains("id") ? &r.sent["id"] : nullptr;
    if (!id || !id->is_string()) return false;
    first.kind = "put";
    first.id = id->get<std::string>();  // TempID stays: the page still knows it by that id
  }
  first.base = r.sent;
  return true;
}

}  // namespace

OffReply offFwd(std::string_view method, std::string_view path, const std::string& token,
                const std::string& body) {
  HttpRequest req;
  req.method = std::string(method);
  req.url = serverBase() + std::string(path);
  if (!token.empty()) req.headers.emplace_back("X-Token", token);
  if (!body.empty()) {
    req.headers.emplace_back("Content-Type", "application/json");
    req.body = body;
  }
  req.timeoutSec = 25;
  req.connectTimeoutSec = 5;
  req.tlsTimeoutSec = 8;
  req.headerTimeoutSec = 20;
  req.maxBodyBytes = kMaxReply;
  HttpReply reply = httpDo(req);
  OffReply out;
  if (!reply.error.empty() || reply.status == 502 || reply.status == 503 || reply.status == 504) {
    out.offline = true;
    return out;
  }
  out.status = reply.status;
  out.body = std::move(reply.body);
  return out;
}

bool jsonEq(const json& a, const json& b) {
  return dumpJSON(a) == dumpJSON(b);
}

json offMerge(const json& server, const json& base, const json& mine) {
  json result = server.is_object() ? server : json::object();
  auto valueOf = [](const json& obj, const std::string& key) {
    return obj.is_object() && obj.contains(key) ? obj[key] : json();
  };
  auto mergeKey = [&](const std::string& key) {
    if (key == "id" || key == "updated" || key == "updatedBy" || key == "ver") return;
    if (jsonEq(valueOf(base, key), valueOf(mine, key))) return;  // not changed offline
    if (mine.contains(key)) {
      result[key] = mine[key];
    } else {
      result.erase(key);
    }
  };
  if (mine.is_object()) {
    for (const auto& [key, v] : mine.items()) mergeKey(key);
  }
  if (base.is_object()) {
    for (const auto& [key, v] : base.items()) {
      if (!mine.is_object() || !mine.contains(key)) mergeKey(key);
    }
  }
  return result;
}

OffSendResult offSend(const OffItem& item, OffServerCopy& copy) {
  if (item.kind == "post") return sendPost(item);
  return sendPut(item, copy);
}

void offSync() {
  MutexLock lock(offCopy().mu);
  offLoad();
  if (offCopy().syncing || offCopy().queue.empty()) return;
  offCopy().syncing = true;
  OffServerCopy copy;
  // A problem of this run stays in lastErr even when the run empties the queue.
  bool runErr = false;
  while (!offCopy().queue.empty()) {
    OffItem item = offCopy().queue.front();
    lock.unlock();
    OffSendResult r = offSend(item, copy);
    lock.lock();
    if (r.offline) {
      offCopy().offline = true;
    } else if (!r.err.empty()) {
      offCopy().lastErr = r.err;
      runErr = true;
    }
    if (!r.done) {
      offSaveQueue();
      offCopy().syncing = false;
      offCopy().runEnded.notify_all();
      return;
    }
    if (!keepEditedItem(item, r)) offCopy().queue.erase(offCopy().queue.begin());
    if (r.err.empty()) offCopy().sent++;
    offSaveQueue();
  }
  if (!runErr) offCopy().lastErr.clear();
  offSaveQueue();  // removes the file
  offCopy().syncing = false;
  offCopy().runEnded.notify_all();
}

void offSyncAndWait() {
  offSync();
  MutexLock lock(offCopy().mu);
  while (offCopy().syncing) offCopy().runEnded.wait(lock);
}

void offSyncLater() {
  runLater(offSync);
}

void offSetOnline(bool online) {
  MutexLock lock(offCopy().mu);
  offLoad();
  offCopy().offline = !online;
  if (online && !offCopy().queue.empty()) offSyncLater();
}

void offTicker(TaskRun& run) {
  while (run.sleepFor(std::chrono::seconds(20))) {
    {
      MutexLock lock(runConfig().mu);
      if (runConfig().config.mode != kModeAgent) continue;
    }
    bool waiting;
    {
      MutexLock lock(offCopy().mu);
      offLoad();
      waiting = !offCopy().queue.empty();
    }
    if (waiting) offSync();
  }
}

}  // namespace kr
