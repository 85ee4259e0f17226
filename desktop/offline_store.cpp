// The offline copy and queue in memory and in their files.
#include "desktop/offline_store.h"

#include "core/crypto.h"
#include "core/datadir.h"
#include "core/files.h"
#include "core/in_use.h"
#include "core/json_fields.h"
#include "core/json_parse.h"
#include "core/log.h"
#include "core/record_codec.h"

namespace kr {

OfflineCopy& offCopy() {
  return InUse<OfflineCopy>::current();
}

namespace {

// A raw reply kept in the copy goes into the file only when it is JSON, so that one bad
// reply cannot make the whole file unreadable.
bool rawOK(const std::string& raw) {
  return !raw.empty() && acceptJSON(raw);
}

// Raw JSON re-encoded compactly with its keys in their order.
std::string rawOf(const ojson& v) {
  return dumpJSON(v);
}

// A queued change: the client bodies are kept as they came, only when they are objects.
const Field<OffItem> kItemFields[] = {
    {"kind", &OffItem::kind},
    {"tempId", &OffItem::tempId, Omit::whenEmpty},
    {"id", &OffItem::id, Omit::whenEmpty},
    {"base", Custom<OffItem>{[](const OffItem& it, ojson* out) {
                               // A null base and an empty one are both left out and read back as
                               // null. offMerge looks fields up the same way in either, so each
                               // non-null field of the body then counts as changed offline.
                               if (!it.base.is_object() || it.base.empty()) return false;
                               *out = ojson(it.base);
                               return true;
                             },
                             [](const json& v, OffItem* it) {
                               if (v.is_object()) it->base = v;
                               return v.is_object();
                             }}},
    {"body", Custom<OffItem>{[](const OffItem& it, ojson* out) {
                               *out = it.body.is_object() ? ojson(it.body) : ojson::object();
                               return true;
                             },
                             [](const json& v, OffItem* it) {
                               if (v.is_object()) it->body = v;
                               return v.is_object();
                             }}},
    {"token", &OffItem::token},
    {"at", &OffItem::at, Omit::never, Wrong::ignore, Num::loose},
    {"name", &OffItem::name},
};

}  // namespace

std::string encodeOffCache(const OffCache& c) {
  // The text is joined by hand so that the raw replies go in byte for byte. `at` is written
  // unconditionally and first, so every later member can begin with a comma: `at` 5 and status
  // {"a":1} give {"at":5,"status":{"a":1}}.
  std::string out = "{\"at\":" + std::to_string(c.at);
  auto member = [&](const char* key, const std::string& raw) {
    if (rawOK(raw)) out += std::string(",\"") + key + "\":" + raw;
  };
  member("status", c.status);
  member("clients", c.clients);
  member("groups", c.groups);
  std::string me;
  for (const auto& [key, raw] : c.me) {
    if (!rawOK(raw)) continue;
    // These keys come from the map, not from literals as in `member`, so dumpJSON quotes and
    // escapes them.
    me += (me.empty() ? "" : ",") + dumpJSON(json(key)) + ":" + raw;
  }
  if (!me.empty()) out += ",\"me\":{" + me + "}";
  return out + "}";
}

OffCache decodeOffCache(std::string_view text) {
  OffCache c;
  ojson j = parseJSON<ojson>(text);
  if (j.is_discarded() || !j.is_object()) return c;
  if (auto it = j.find("at"); it != j.end()) c.at = wholeNumber(*it).value_or(c.at);
  auto raw = [&](const char* key, std::string* out) {
    auto it = j.find(key);
    // A null member leaves the string empty, which the readers of the copy take as "nothing
    // stored".
    if (it != j.end() && !it->is_null()) *out = rawOf(*it);
  };
  raw("status", &c.status);
  raw("clients", &c.clients);
  raw("groups", &c.groups);
  if (auto it = j.find("me"); it != j.end() && it->is_object()) {
    // A null profile is kept here as the text "null": handleLogin stores that when the reply has
    // no user, and offQueueWrite accepts a session by the presence of its key alone.
    for (const auto& [key, v] : it->items()) c.me[key] = rawOf(v);
  }
  return c;
}

std::string encodeOffQueue(const std::vector<OffItem>& q) {
  ojson list = ojson::array();
  for (const OffItem& it : q) list.push_back(encodeRecord(kItemFields, it));
  // The replace handler puts U+FFFD in place of invalid UTF-8, where the default one would throw
  // and the queue would not be saved.
  return list.dump(1, ' ', false, ojson::error_handler_t::replace);
}

std::vector<OffItem> decodeOffQueue(std::string_view text) {
  std::vector<OffItem> q;
  json j = parseJSON(text);
  if (j.is_discarded() || !j.is_array()) return q;
  for (const json& o : j) {
    // One element that is not an object makes the whole file count as unreadable, including the
    // items already decoded.
    if (!o.is_object()) return {};
    OffItem it;
    decodeRecord(kItemFields, o, &it);
    // The body must be an object before the item is sent, since erasing a key from a null json
    // throws.
    if (!it.body.is_object()) it.body = json::object();
    q.push_back(std::move(it));
  }
  return q;
}

void offLoad() {
  if (offCopy().loaded) return;
  // Set before reading, so a failed read is not repeated and a later call cannot replace changes
  // in memory with the older files.
  offCopy().loaded = true;
  std::string text;
  if (readFile(dataPath(kOffCacheFile), &text)) offCopy().cache = decodeOffCache(text);
  text.clear();
  if (readFile(dataPath(kOffQueueFile), &text)) offCopy().queue = decodeOffQueue(text);
}

void offSaveCache() {
  logIfFailed(writeAtomic(dataPath(kOffCacheFile), encodeOffCache(offCopy().cache)),
              "Офлайн копия не записана");
}

// offSync calls this after each item it finishes, so a restart in the middle of a run goes on with
// what is left.
void offSaveQueue() {
  std::string path = dataPath(kOffQueueFile);
  if (offCopy().queue.empty()) {
    removeFile(path);
    return;
  }
  logIfFailed(writeAtomic(path, encodeOffQueue(offCopy().queue), 0600),
              "Офлайн очередь не записана");
}

std::string tokHash(std::string_view token) {
  std::string data = "pa-lun:";
  data.append(token);
  // Changing the prefix or the length would orphan the profiles already on disk, and their
  // sessions would get 401 while offline.
  return toHex(sha256(data).substr(0, 12));
}

// Parses the stored text on each call and returns a separate object, so edits reach the copy only
// through offPutClients.
json offClients() {
  json list = parseJSON(offCopy().cache.clients);
  if (list.is_discarded() || !list.is_object()) list = json{{"rev", 0}, {"clients", json::array()}};
  if (!list.contains("clients") || !list["clients"].is_array()) list["clients"] = json::array();
  return list;
}

void offPutClients(const json& list) {
  // The list now differs from the server's. With 0 the next handleClientList asks for the whole
  // list, and one already waiting for changes since, say, revision 7 sees 0 instead of 7 and
  // starts over.
  offCopy().exactRev = 0;
  offCopy().cache.clients = dumpJSON(list);
  offSaveCache();
}

// offQueueWrite stamps this name as `updatedBy`, and on a new client as `createdBy` too.
std::string offMeName(std::string_view token) {
  auto it = offCopy().cache.me.find(tokHash(token));
  if (it == offCopy().cache.me.end()) return "";
  json me = parseJSON(it->second);
  return textAt(me, "name");
}

}  // namespace kr
