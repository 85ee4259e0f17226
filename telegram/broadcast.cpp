/*
 * Sends a mailing to a list of clients and keeps the history of mailings in a file. addBcast has
 * to come before startBcast: it stores the entry and sets the running flag, while the sender task
 * works on its own copy and counts each outcome into the stored entry by id. The list is read from
 * disk at first use and guarded by mu; fileMu, taken before mu, keeps saves in order. At the end,
 * finish marks the entry done and clears the flag.
 */
#include "telegram/broadcast.h"

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "core/attachments.h"
#include "core/client.h"
#include "core/datadir.h"
#include "core/files.h"
#include "core/json_fields.h"
#include "core/json_parse.h"
#include "core/log.h"
#include "core/patterns.h"
#include "core/record_codec.h"
#include "core/store.h"
#include "core/text.h"
#include "core/tg_text.h"
#include "core/tz.h"
#include "telegram/subscribers.h"
#include "telegram/tg_client.h"

namespace kr {

Mailings& mailings() {
  return InUse<Mailings>::current();
}

namespace {

// The wait after each recipient holds the rate to about 14 messages a second at most (1000 / 70).
constexpr auto kPause = std::chrono::milliseconds(70);
// Counts live in memory between saves, so a crash loses the outcomes of about the last 20
// recipients.
constexpr size_t kSaveEvery = 20;

// Entries that are not strings are dropped; a missing value or one that is not an array gives an
// empty list, which match takes as no restriction.
std::vector<std::string> texts(const json* v) {
  std::vector<std::string> out;
  if (!v || !v->is_array()) return out;
  for (const json& e : *v) {
    if (e.is_string()) out.push_back(e.get<std::string>());
  }
  return out;
}

// Our own file: a value of another type leaves its field empty, numbers are cut to whole ones.
constexpr Omit kOmit = Omit::whenEmpty;
constexpr Wrong kIgnore = Wrong::ignore;
constexpr Num kLoose = Num::loose;

// Used for both writing and reading: a new member of Bcast is neither saved nor loaded until it
// has a line here.
const Field<Bcast> kBcastFields[] = {
    {"id", &Bcast::id},
    {"at", &Bcast::at, Omit::never, kIgnore, kLoose},
    {"by", &Bcast::by},
    {"tags", &Bcast::tags},
    {"kind", &Bcast::kind},
    {"statuses", &Bcast::statuses},
    {"text", &Bcast::text},
    {"photo", &Bcast::photo, kOmit},
    {"btnText", &Bcast::btnText, kOmit},
    {"btnUrl", &Bcast::btnUrl, kOmit},
    {"want", &Bcast::want},
    {"total", &Bcast::total, Omit::never, kIgnore, kLoose},
    {"sent", &Bcast::sent, Omit::never, kIgnore, kLoose},
    {"failed", &Bcast::failed, Omit::never, kIgnore, kLoose},
    {"blocked", &Bcast::blocked, Omit::never, kIgnore, kLoose},
    {"wants", &Bcast::wants, Omit::never, kIgnore, kLoose},
    {"wantBy", &Bcast::wantBy, kOmit},
    {"done", &Bcast::done},
    {"err", &Bcast::err, kOmit},
};

// The pointer aims into the list itself, so it must not be used after mu is released: addBcast may
// move or erase the elements.
Bcast* findLocked(const std::string& id) REQUIRES(mailings().mu) {
  for (Bcast& b : mailings().list) {
    if (b.id == id) return &b;
  }
  return nullptr;
}

// A file that exists but is not a list of mailings would be overwritten by the next save; keep
// it under another name so that the history is not lost.
void loadLocked() REQUIRES(mailings().mu) {
  if (mailings().loaded) return;
  // Set before reading, so the file is tried only once; when it is missing or unreadable the list
  // starts empty.
  mailings().loaded = true;
  std::string path = dataPath(kBcastFile), text;
  if (!readFile(path, &text)) return;
  std::vector<Bcast> list;
  if (!decodeBcasts(text, &list)) return keepUnreadable(path, "Файл рассылок не читается");
  for (Bcast& b : list) {
    b.done = true;  // a mailing cut off by a restart is not resumed
    mailings().list.push_back(std::move(b));
  }
}

// Each button gets a row of its own. The want button carries the mailing's id in its callback
// data; an empty result means the message is sent without a keyboard.
json inlineRows(const Bcast& b) {
  json rows = json::array();
  if (b.want) {
    rows.push_back(json::array({{{"text", "🔥 Хочу этот тур"}, {"callback_data", "want:" + b.id}}}));
  }
  if (!b.btnUrl.empty()) {
    rows.push_back(
        json::array({{{"text", b.btnText.empty() ? "Подробнее" : b.btnText}, {"url", b.btnUrl}}}));
  }
  return rows;
}

// The file_id of the largest size of a sent photo, "" when the result has none.
std::string sentPhotoId(const json& result) {
  if (!result.is_object()) return "";
  auto sizes = result.find("photo");
  if (sizes == result.end() || !sizes->is_array() || sizes->empty()) return "";
  return textAt(sizes->back(), "file_id");
}

// Counts one recipient's outcome; true when the chat is blocked or gone.
bool count(const std::string& id, const TgResult& r) EXCLUDES(mailings().mu) {
  // Any refusal to reach the chat: it will not take a later mailing either.
  bool blocked = r.refusal == TgRefusal::blocked || r.refusal == TgRefusal::forbidden ||
                 r.refusal == TgRefusal::chatGone;
  if (!r.ok && !blocked) logLine("рассылка: " + r.error);
  MutexLock lock(mailings().mu);
  Bcast* b = findLocked(id);
  // The entry can be gone, since addBcast drops the oldest ones; the caller still has to learn
  // that the chat is blocked.
  if (!b) return blocked;
  if (r.ok) {
    b->sent++;
  } else if (blocked) {
    b->blocked++;
  } else {
    b->failed++;
    b->err = r.error;
  }
  return blocked;
}

// Blocked or deleted chats are no longer subscribed.
void markBlocked(const std::vector<std::string>& ids) EXCLUDES(store().mu) {
  MutexLock lock(store().mu);
  for (const std::string& id : ids) {
    // Looked up by id only now, because the clients may have changed while the mailing ran; one
    // removed meanwhile is skipped.
    long i = store().findClient(id);
    if (i < 0) continue;
    json c = store().clients()[i];
    c["tgSub"] = "blocked";
    store().replaceClient(static_cast<size_t>(i), std::move(c));
  }
  logIfFailed(commitStore(), "рассылка");
}

void finish(const std::string& id) EXCLUDES(mailings().fileMu, mailings().mu) {
  {
    MutexLock lock(mailings().mu);
    if (Bcast* b = findLocked(id)) b->done = true;
    mailings().running = false;
  }
  // Called after the block has released mu, because saveBcasts takes fileMu and then mu itself.
  saveBcasts();
}

}  // namespace

ojson encodeBcast(const Bcast& b) {
  return encodeRecord(kBcastFields, b);
}

Bcast decodeBcast(const json& j) {
  Bcast b;
  decodeRecord(kBcastFields, j, &b);
  return b;
}

// False only when the parsed value is not an array. Entries that are not objects are skipped, and
// the others are appended to what out already holds.
bool decodeBcasts(std::string_view text, std::vector<Bcast>* out) {
  json j = parseJSON(text);
  if (!j.is_array()) return false;
  for (const json& e : j) {
    if (e.is_object()) out->push_back(decodeBcast(e));
  }
  return true;
}

std::string encodeBcasts(const std::vector<Bcast>& list) {
  ojson arr = ojson::array();
  for (const Bcast& b : list) arr.push_back(encodeBcast(b));
  // Invalid UTF-8 is replaced, as dump would otherwise throw on it and the whole history would go
  // unsaved.
  return arr.dump(1, ' ', false, ojson::error_handler_t::replace);
}

MailingFilter readFilter(const json& body) {
  MailingFilter f;
  f.tags = texts(field(body, "tags"));
  const json* kind = field(body, "kind");
  if (kind && kind->is_string()) f.kind = kind->get<std::string>();
  f.statuses = texts(field(body, "statuses"));
  return f;
}

// The blanks between the four fields keep a tag at the end of one from running into the next. Tags
// differing only in case become one entry.
std::set<std::string> clientTags(const json& client) {
  std::string text = textAt(client, "tags") + " " + textAt(client, "wish") + " " +
                     textAt(client, "tour") + " " + textAt(client, "notes");
  std::set<std::string> out;
  for (const std::string& tag : findHashtags(text)) out.insert(toLower(tag));
  return out;
}

// All three criteria must hold, while within statuses or tags one hit is enough. An empty
// criterion lets everyone through, as does the kind "all". A client without a status counts as
// "new", so the statuses {"new"} accept it.
bool match(const MailingFilter& f, const json& client) {
  if (!f.kind.empty() && f.kind != "all" && journalKind(client) != f.kind) return false;
  if (!f.statuses.empty()) {
    std::string status = textAt(client, "status");
    if (status.empty()) status = "new";
    if (std::find(f.statuses.begin(), f.statuses.end(), status) == f.statuses.end()) return false;
  }
  if (f.tags.empty()) return true;
  std::set<std::string> own = clientTags(client);
  for (const std::string& tag : f.tags) {
    if (own.count(toLower(tag))) return true;
  }
  return false;
}

// The result is built apart from text, so a placeholder inside the name is not replaced again. For
// "Hi {имя}!" and the word Anna, the loop appends "Hi " and "Anna" and moves from past the
// placeholder; the last append adds "!".
std::string withName(const std::string& text, const std::string& name) {
  static const std::string kPlaceholder = "{имя}";
  std::string word = firstWord(name), out;
  size_t from = 0;
  for (size_t at; (at = text.find(kPlaceholder, from)) != std::string::npos;) {
    out.append(text, from, at - from).append(word);
    from = at + kPlaceholder.size();
  }
  return out.append(text, from);
}

void loadBcasts() {
  MutexLock lock(mailings().mu);
  loadLocked();
}

void saveBcasts() {
  // Held over both the encoding and the write, so an older text cannot overwrite a newer one. mu
  // is held only for the encoding, so counting does not wait for the disk.
  MutexLock file(mailings().fileMu);
  std::string text;
  {
    MutexLock lock(mailings().mu);
    loadLocked();
    text = encodeBcasts(mailings().list);
  }
  logIfFailed(writeAtomic(dataPath(kBcastFile), text), "рассылки");
}

// Gives a copy, usable without the lock; counts made later do not show in it.
std::optional<Bcast> findBcast(const std::string& id) {
  MutexLock lock(mailings().mu);
  loadLocked();
  Bcast* b = findLocked(id);
  if (!b) return std::nullopt;
  return *b;
}

// False for an unknown mailing and for a client already in wantBy, so pressing the button twice
// raises wants once. Only memory changes here; the next saveBcasts writes it out.
bool addWant(const std::string& id, const std::string& clientId) {
  MutexLock lock(mailings().mu);
  loadLocked();
  Bcast* b = findLocked(id);
  if (!b || std::find(b->wantBy.begin(), b->wantBy.end(), clientId) != b->wantBy.end()) {
    return false;
  }
  b->wantBy.push_back(clientId);
  b->wants++;
  return true;
}

bool bcastRunning() {
  MutexLock lock(mailings().mu);
  return mailings().running;
}

void addBcast(const Bcast& b) {
  MutexLock lock(mailings().mu);
  loadLocked();
  mailings().list.push_back(b);
  if (mailings().list.size() > kMaxBcasts) {
    // Drops the oldest from the front: with three entries too many, the first three go.
    mailings().list.erase(mailings().list.begin(), mailings().list.end() - kMaxBcasts);
  }
  // Set under the same lock as the new entry and before the task starts, so bcastRunning is true
  // from the moment the mailing is listed.
  mailings().running = true;
}

// Walks from the back, where addBcast appends, so the newest comes first; a shorter list gives
// fewer than n.
std::vector<Bcast> recentBcasts(size_t n) {
  MutexLock lock(mailings().mu);
  loadLocked();
  std::vector<Bcast> out;
  for (auto it = mailings().list.rbegin(); it != mailings().list.rend() && out.size() < n; ++it) {
    out.push_back(*it);
  }
  return out;
}

void runBcast(Bcast b, std::vector<Recipient> list, TaskRun& run) {
  try {
    std::string photo;
    // If the photo cannot be read, the mailing still goes out, as a plain text message.
    bool withPhoto = !b.photo.empty() && readAttachment(b.photo, &photo);
    json rows = inlineRows(b);
    std::string fileId;  // the uploaded photo, once Telegram has it
    std::vector<std::string> blocked;
    for (size_t i = 0; i < list.size(); i++) {
      const Recipient& r = list[i];
      // The name goes in before html is applied, so it is treated like the rest of the text, which
      // Telegram parses as HTML.
      std::string text = html(withName(b.text, r.name));
      json params = {{"chat_id", std::to_string(r.chat)}, {"parse_mode", "HTML"}};
      if (!rows.empty()) params["reply_markup"] = {{"inline_keyboard", rows}};
      TgResult res;
      if (withPhoto) {
        params["caption"] = text;
        // The photo is uploaded until a send succeeds and yields a file_id; later recipients get
        // it by that id. If the first recipient's send fails, the second one uploads again.
        if (fileId.empty()) {
          res = tgSend("sendPhoto", params, &photo);
          if (res.ok) fileId = sentPhotoId(res.result);
        } else {
          params["photo"] = fileId;
          res = tgSend("sendPhoto", params);
        }
      } else {
        params["text"] = text;
        params["disable_web_page_preview"] = false;
        res = tgSend("sendMessage", params);
      }
      if (count(b.id, res)) blocked.push_back(r.id);
      // With 45 recipients this saves after the 20th and the 40th; finish writes the last five.
      if ((i + 1) % kSaveEvery == 0) saveBcasts();
      if (!run.sleepFor(kPause)) {
        // Keeps the counts made since the last periodic save; loadLocked marks such a mailing done
        // when the file is next loaded.
        saveBcasts();
        return;
      }
    }
    // Gathered during the loop and written once, so the store is locked and committed a single
    // time, not for each client.
    if (!blocked.empty()) markBlocked(blocked);
  } catch (const std::exception& e) {
    logLine(std::string("рассылка: ") + e.what());
  }
  // Also reached after an exception; otherwise the running flag would stay set.
  finish(b.id);
}

void startBcast(Bcast b, std::vector<Recipient> list) {
  // mutable lets the captures be moved on into runBcast, so this function object is good for one
  // run only.
  mailings().sender.start([b = std::move(b), list = std::move(list)](TaskRun& run) mutable {
    runBcast(std::move(b), std::move(list), run);
  });
}

void joinBcast() {
  mailings().sender.stop();
}

}  // namespace kr
