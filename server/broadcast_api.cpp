/*
 * Turns a filter over tags, kind and statuses into a count of reachable clients or into a mailing.
 * Preview and start read the same filter from the body: preview only sorts the matching clients
 * into groups, while start checks the message, gathers the recipients, stores the record, writes
 * the journal entry and hands the list to the sender. The mailing is then followed by its id or
 * through the list of recent ones. The handlers run with the store lock held.
 */
#include "server/broadcast_api.h"

#include <utility>

#include "core/client.h"
#include "core/crypto.h"
#include "core/journal.h"
#include "core/json_fields.h"
#include "core/patterns.h"
#include "core/store.h"
#include "core/text.h"
#include "core/tg_text.h"
#include "core/tz.h"
#include "core/users.h"
#include "server/body.h"
#include "telegram/bot_state.h"
#include "telegram/broadcast.h"
#include "telegram/subscribers.h"

namespace kr {
namespace {

constexpr size_t kPreviewLimit = 65536;
constexpr size_t kStartLimit = 262144;
constexpr size_t kCaptionLimit = 1000;  // Telegram's limit for a photo caption
constexpr size_t kTextLimit = 4000;
constexpr size_t kHistory = 30;
constexpr size_t kJournalTextLimit = 80;

ojson listJSON(const std::vector<Bcast>& list) {
  ojson out = ojson::array();
  for (const Bcast& b : list) out.push_back(encodeBcast(b));
  return out;
}

// The first failed check of a new mailing, or "". The order is the order the page reports them.
std::string checkBcast(const Bcast& b) {
  if (botUsername().empty()) {
    return "Telegram-бот не подключён. Подключите его в «Настройках» → Telegram";
  }
  if (b.text.empty()) return "Напишите текст сообщения";
  // Counted with charCount, not size(): 600 Cyrillic letters take 1200 bytes in UTF-8 and would
  // wrongly break the caption limit.
  size_t chars = charCount(b.text);
  // A photo brings the lower limit: 1500 characters pass without one and are refused with one,
  // while exactly 1000 pass either way.
  if (!b.photo.empty() && chars > kCaptionLimit) {
    return "С фото текст должен быть не длиннее 1000 символов (ограничение Telegram)";
  }
  if (chars > kTextLimit) return "Текст слишком длинный — не больше 4000 символов";
  if (!b.photo.empty() && !isFileId(b.photo)) return "Неверное фото";
  // An empty link is allowed; otherwise the scheme must be in lower case, since starts_with
  // compares exactly.
  if (!b.btnUrl.empty() && !b.btnUrl.starts_with("https://") && !b.btnUrl.starts_with("http://")) {
    return "Ссылка для кнопки должна начинаться с https://";
  }
  return "";
}

// Subscribed clients passing the filter, in list order.
std::vector<Recipient> recipients(const MailingFilter& f) REQUIRES(store().mu) {
  std::vector<Recipient> out;
  const ClientList& list = store().clients();
  for (size_t i = 0; i < list.size(); i++) {
    // Weeds out records before list[i] is decoded. Passing here is not enough: isSubscribed still
    // decides on the card itself.
    if (!list.holds(i, kSubscribedFragment)) continue;
    json c = list[i];
    if (!isSubscribed(c) || !match(f, c)) continue;
    out.push_back({textAt(c, "id"), textAt(c, "name"), clientChat(c)});
  }
  return out;
}

void journalStart(const Bcast& b, const std::string& user) REQUIRES(store().mu) {
  std::string tags;
  // The space goes in only from the second tag on, so tags a and b give "a b".
  for (const std::string& t : b.tags) tags += (tags.empty() ? "" : " ") + t;
  if (tags.empty()) tags = "все подписчики";
  addLog(LogEntry{0, user, "update", "bc", "", "Рассылка",
                  "Рассылка в Telegram (" + tags + "): " + std::to_string(b.total) +
                      " получателей — «" + cut(firstLine(b.text), kJournalTextLimit) + "»",
                  ""});
}

}  // namespace

void handleBcastPreview(Call& call) REQUIRES(store().mu) {
  MailingFilter f = readFilter(bodyObject(call.req, kPreviewLimit));
  int64_t bot = 0, none = 0;
  // Written as gathered: the clients to write to by hand may be most of a large list, and as a
  // tree of nodes they took more memory than the whole list.
  std::string manual;
  // What match(), isSubscribed() and the lines below read of a card.
  static constexpr std::string_view keys[] = {"id", "kind",   "name",  "notes", "status", "tags",
                                              "tg", "tgChat", "tgSub", "tour",  "wish"};
  const ClientList& list = store().clients();
  for (size_t i = 0; i < list.size(); i++) {
    // The card holds just the keys listed above. A field that match() or this loop starts to read
    // must be added there, or it will look missing here.
    json c = list.pick(i, keys);
    if (!match(f, c)) continue;
    // Each matching client lands in exactly one group, so bot, manual and none add up to the
    // matches. A subscribed client with a tg value counts under bot only; one whose tgSub is "off"
    // goes to none even with a tg value.
    if (isSubscribed(c)) {
      bot++;
    } else if (!textAt(c, "tg").empty() && textAt(c, "tgSub") != "off") {
      if (!manual.empty()) manual += ',';
      manual += dumpJSON(
          json{{"id", textAt(c, "id")}, {"name", textAt(c, "name")}, {"tg", textAt(c, "tg")}});
    } else {
      none++;
    }
  }
  // The bot name still needs quoting and escaping; the manual entries are JSON already and are
  // spliced in as they are.
  writeJSONText(call.res, "{\"bot\":" + std::to_string(bot) +
                              ",\"botName\":" + dumpJSON(json(botUsername())) + ",\"manual\":[" +
                              manual + "],\"none\":" + std::to_string(none) + "}");
}

void handleBcastStart(Call& call) REQUIRES(store().mu) {
  loadBcasts();
  json body = bodyObject(call.req, kStartLimit);
  MailingFilter f = readFilter(body);
  Bcast b;
  b.text = trimSpace(fieldText(body, "text"));
  b.photo = fieldText(body, "photo");
  b.btnText = trimSpace(fieldText(body, "btnText"));
  b.btnUrl = trimSpace(fieldText(body, "btnUrl"));
  const json* want = field(body, "want");
  // Only a JSON true counts: "true", 1, null and a missing field all give false.
  b.want = want && want->is_boolean() && want->get<bool>();
  if (std::string err = checkBcast(b); !err.empty()) return jsonError(call.res, 400, err);
  // Comes after the message checks, so a bad message gets its 400 even while another mailing runs.
  if (bcastRunning()) {
    return jsonError(call.res, 409, "Предыдущая рассылка ещё отправляется — подождите");
  }
  std::vector<Recipient> list = recipients(f);
  if (list.empty()) {
    return jsonError(call.res, 400, "Нет подписанных клиентов с такими хештегами");
  }
  b.id = randHex(5);
  b.at = nowMs();
  b.by = call.user->name;
  b.tags = f.tags;
  b.kind = f.kind;
  b.statuses = f.statuses;
  // Taken while the list is still here: startBcast below moves it away.
  b.total = static_cast<int64_t>(list.size());
  addBcast(b);
  saveBcasts();
  journalStart(b, call.user->name);
  startBcast(b, std::move(list));
  writeJSON(call.res, encodeBcast(b));
}

void handleBcastGet(Call& call) REQUIRES(store().mu) {
  std::optional<Bcast> b = findBcast(call.param("id"));
  if (!b) return jsonError(call.res, 404, "Рассылка не найдена");
  writeJSON(call.res, encodeBcast(*b));
}

void handleBcastList(Call& call) REQUIRES(store().mu) {
  writeJSON(call.res, listJSON(recentBcasts(kHistory)));
}

}  // namespace kr
