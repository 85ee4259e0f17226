/*
 * Turns updates from clients into changes of the client list and replies. A subscription arrives
 * by personal link (clientStart) or shared number (handleContact), and both end in linkClient,
 * which ties the record to the chat. Later messages and want presses find the record by that chat
 * and are forwarded to the staff chosen by staffFor. The handlers collect reply texts and chat ids
 * in locals under the store lock and send them afterwards. Saving lets that lock go for a while,
 * so list positions are used up before a commit and only copies after it.
 */
#include "telegram/client_chat.h"

#include <optional>
#include <utility>
#include <vector>

#include "core/client.h"
#include "core/crypto.h"
#include "core/journal.h"
#include "core/json_fields.h"
#include "core/log.h"
#include "core/store.h"
#include "core/text.h"
#include "core/tg_text.h"
#include "core/tz.h"
#include "telegram/broadcast.h"
#include "telegram/notify.h"
#include "telegram/subscribers.h"
#include "telegram/tg_client.h"

namespace kr {
namespace {

// The name the bot's changes and journal entries carry.
constexpr const char* kBotName = "Telegram";
// A phone key shorter than this cannot be a phone number.
constexpr size_t kMinPhoneKey = 7;
constexpr size_t kMessageLimit = 1500;
constexpr size_t kLabelLimit = 60;

const std::string kWelcome =
    "👋 Здравствуйте! Это <b>Kalmorin</b> ✈️\n\nПодпишитесь, "
    "чтобы "
    "первыми "
    "узнавать "
    "о "
    "<b>горящих "
    "турах</b> и спецпредложениях.\n\nНажмите кнопку «📱 Поделиться номером» внизу 👇";
const std::string kNotOwnNumber =
    "Пожалуйста, отправьте <b>свой</b> номер — кнопкой «📱 Поделиться номером».";
const std::string kUnreadableNumber = "Не получилось прочитать номер. Попробуйте ещё раз.";
const std::string kUnsubscribed =
    "Вы отписались от рассылки. Если передумаете — нажмите /start "
    "🙂";
const std::string kPassedOn = "Спасибо! Передал ваше сообщение менеджеру — скоро ответим 🙌";

void logBot(const char* act, const json& client, std::string text) REQUIRES(store().mu) {
  addLog(LogEntry{0, kBotName, act, journalKind(client), textAt(client, "id"),
                  textAt(client, "name"), std::move(text), ""});
}

void welcome(int64_t chat) {
  sendText(chat, kWelcome, shareKeyboard());
}

// Telegram shows a waiting state on the pressed button until its query is answered, so
// handleCallback answers on every path, if need be with an empty text.
void answerQuery(const std::string& queryId, const std::string& text) {
  tgCall("answerCallbackQuery",
         {{"callback_query_id", queryId}, {"text", text}, {"show_alert", false}});
}

// " · @username", or "" for a sender without one.
std::string atName(const std::string& username) {
  return username.empty() ? "" : " · @" + html(username);
}

// Unsubscribes the chat's subscriber, and any other record subscribed from the same chat, so
// that "/stop" always ends the mailings to this chat.
void unsubscribe(int64_t chat) REQUIRES(store().mu) {
  long first = subscriberIndex(chat);
  if (first < 0) return;
  std::vector<json> changed;
  const ClientList& list = store().clients();
  std::string fragment = "\"tgChat\":" + std::to_string(chat);
  for (size_t i = static_cast<size_t>(first); i < list.size(); i++) {
    // A cheap text test before the card is parsed. The fragment for chat 12 is also the beginning
    // of the one for chat 123, hence the exact comparison of the parsed value below.
    if (!list.holds(i, fragment)) continue;
    json c = list[i];
    if (clientChat(c) != chat) continue;
    // The record found by subscriberIndex is switched off whatever its state; further ones only if
    // they are subscribed, so they get no needless change or journal entry.
    if (i != static_cast<size_t>(first) && textAt(c, "tgSub") != "yes") continue;
    c["tgSub"] = "off";
    store().replaceClient(i, c);
    changed.push_back(std::move(c));
  }
  // One commit for all changed records, placed after the loop because positions do not survive it.
  // The journal then works from the copies in `changed`.
  logIfFailed(commitStore(), "Файл данных не записан");
  for (const json& c : changed) logBot("update", c, "Отписался от рассылки");
}

// A new lead for a number that is not in the list yet; its position.
size_t addSubscriber(int64_t chat, const std::string& username, const std::string& name,
                     const std::string& phone) REQUIRES(store().mu) {
  int64_t now = botNowMs();
  std::string day = today();
  json c = {{"id", randHex(6)},
            {"name", name.empty() ? "Подписчик Telegram" : name},
            {"phone", "+" + onlyDigits(phone)},
            {"source", kBotName},
            {"status", "new"},
            {"leadNew", true},
            {"leadId", "tg" + std::to_string(chat)},
            {"wish", "Подписался на горящие туры в Telegram"},
            {"created", now},
            {"updated", now},
            {"createdBy", kBotName},
            {"called", day},
            {"remind", day}};
  if (!username.empty()) c["tg"] = username;
  store().appendClient(c);
  logBot("create", c, "Новая заявка: подписался в Telegram");
  // The card was appended at the end and the lock has been held since, so the last position is the
  // new one.
  return store().clients().size() - 1;
}

// What a want button press sends once the store lock is released.
struct WantReply {
  bool known = false;  // the chat has a client
  std::vector<int64_t> staffChats;
  std::string staffText;
};

// The mailing label of the want notes and notices; counts the client as wanting the tour.
std::string wantLabel(const std::string& bcastId, const json& client) REQUIRES(store().mu) {
  // A mailing may have dropped off the list, which keeps 200, while its buttons remain in the
  // chat; the press is then noted with a general word instead of a quoted title.
  std::optional<Bcast> b = findBcast(bcastId);
  if (!b) return "рассылку";
  std::string line = firstLine(withName(b->text, textAt(client, "name")));
  addWant(bcastId, textAt(client, "id"));
  saveBcasts();
  // The label is plain text, since it also goes into the notes and the journal; noteWant escapes
  // it for the staff message.
  return "«" + cut(line, kLabelLimit) + "»";
}

// Records a press on the client's card and prepares the staff notice. The mailing's counter takes
// a client once, but the note, the reminder and the notice are made on each press. An unknown chat
// changes nothing and returns with `known` false.
WantReply noteWant(int64_t chat, const std::string& username, const std::string& bcastId)
    REQUIRES(store().mu) {
  WantReply out;
  long i = subscriberIndex(chat);
  if (i < 0) return out;
  out.known = true;
  json c = store().clients()[i];
  std::string label = wantLabel(bcastId, c);
  // A client who has bought keeps that status; any other goes back to "new", which together with
  // today's `remind` is what the digest looks for.
  if (textAt(c, "status") != "bought") c["status"] = "new";
  c["remind"] = today();
  int64_t now = botNowMs();
  std::string line =
      "🔥 " + dmy(zoneDate(now)) + " " + zoneClock(now) + ": хочет тур из рассылки " + label;
  std::string notes = trimSpace(textAt(c, "notes"));
  // Notes are appended to, so earlier entries by staff stay above the new line.
  c["notes"] = notes.empty() ? line : notes + "\n" + line;
  c["updated"] = now;
  c["updatedBy"] = kBotName;
  store().replaceClient(static_cast<size_t>(i), c);
  logIfFailed(commitStore(), "Файл данных не записан");
  logBot("update", c, "🔥 Нажал «Хочу этот тур» в рассылке " + label);
  out.staffChats = staffFor(c);
  out.staffText = "🔥 <b>Клиент хочет тур!</b>\n" + html(textAt(c, "name")) + " " +
                  html(textAt(c, "phone")) + atName(username) + "\nРассылка: " + html(label) +
                  "\n\nПозвоните ему — в CRM стоит «перезвонить сегодня».";
  return out;
}

}  // namespace

json shareKeyboard() {
  // `keyboard` is a list of rows and each row a list of buttons; json::array keeps both levels
  // although each holds just one element.
  json button = {{"text", "📱 Поделиться номером"}, {"request_contact", true}};
  return {{"keyboard", json::array({json::array({button})})},
          {"resize_keyboard", true},
          {"one_time_keyboard", true}};
}

json keyboardRemoval() {
  return {{"remove_keyboard", true}};
}

std::string subDone(const std::string& name) {
  std::string word = firstWord(name);
  // The first word is cut out before escaping, so the escaped form cannot be split. A blank name
  // drops the comma too.
  return "✅ Спасибо" + (word.empty() ? "" : ", " + html(word)) +
         "! Вы подписаны на горящие туры <b>Kalmorin</b>.\n\nЕсли захотите что-то спросить — "
         "просто напишите сюда, менеджер ответит.\nОтписаться: /stop";
}

// Works on a copy that is put back before the commit; the journal entry and the returned name come
// from the copy because `index` may be stale by then. A username already on the card is not
// overwritten.
std::string linkClient(size_t index, int64_t chat, const std::string& username) {
  json c = store().clients()[index];
  c["tgChat"] = chat;
  c["tgSub"] = "yes";
  c["tgSubAt"] = botNowMs();
  if (textAt(c, "tg").empty() && !username.empty()) c["tg"] = username;
  store().replaceClient(index, c);
  logIfFailed(commitStore(), "Файл данных не записан");
  logBot("update", c, "Подписался на рассылку в Telegram");
  return textAt(c, "name");
}

void clientStart(int64_t chat, const std::string& username, const std::string&, const std::string&,
                 const std::string& param) {
  // Set in two cases: the chat is already subscribed, or the link's code belongs to a client. The
  // parameter "sub", a bare "c_" and an unknown code leave it unset, and the welcome with the
  // share button goes out.
  std::optional<std::string> thanksName;  // none: offer the subscription
  {
    MutexLock lock(store().mu);
    const ClientList& list = store().clients();
    long i = subscriberIndex(chat);
    if (i >= 0 && isSubscribed(list[i])) {
      thanksName = list.text(i, "name");
    } else if (param.starts_with("c_") && param.size() > 2) {
      std::string code = param.substr(2);
      for (size_t j = 0; j < list.size(); j++) {
        if (list.text(j, "tgCode") != code) continue;
        thanksName = linkClient(j, chat, username);
        // Needed for more than speed: linkClient lets the lock go while saving, so `j` and the
        // list may no longer agree.
        break;
      }
    }
  }
  if (thanksName) return sendText(chat, subDone(*thanksName), keyboardRemoval());
  welcome(chat);
}

void handleContact(int64_t chat, const std::string& username, const std::string&,
                   const std::string&, const std::string& phone, const std::string& contactFirst,
                   const std::string& contactLast, int64_t contactUserId) {
  if (contactUserId != 0 && contactUserId != chat) {
    return sendText(chat, kNotOwnNumber, shareKeyboard());
  }
  std::string name = trimSpace(contactFirst + " " + contactLast);
  bool readable = false;
  {
    MutexLock lock(store().mu);
    // The key is the last nine digits, so a number stored with another prefix still finds its
    // client and no second card is made.
    std::string key = contactPhoneKey(phone);
    readable = key.size() >= kMinPhoneKey;
    if (readable) {
      long i = findByPhoneKey(key);
      if (i < 0) {
        i = static_cast<long>(addSubscriber(chat, username, name, phone));
      } else if (name.empty()) {
        // Read before linkClient, after which `i` must not be used. The name in the shared contact
        // takes precedence over the one on the card and is used for the thanks only; an existing
        // card keeps its own.
        name = textAt(store().clients()[i], "name");
      }
      linkClient(static_cast<size_t>(i), chat, username);
    }
  }
  if (!readable) return sendText(chat, kUnreadableNumber, shareKeyboard());
  sendText(chat, subDone(name), keyboardRemoval());
}

// Three outcomes: "/stop" or the word "отписаться" in any letter case unsubscribes, a subscriber's
// text is passed on to staff, and anything else gets the welcome.
void clientMessage(int64_t chat, const std::string& username, const std::string&,
                   const std::string&, const std::string& text) {
  bool stop = text == "/stop" || toLower(text) == "отписаться";
  std::vector<int64_t> staffChats;
  std::string staffText;
  {
    MutexLock lock(store().mu);
    if (stop) {
      unsubscribe(chat);
    } else {
      long i = subscriberIndex(chat);
      // Without a subscriber, or for "/start", staffText stays empty: the welcome is offered.
      if (i >= 0 && isSubscribed(store().clients()[i]) && text != "/start") {
        const json& c = store().clients()[i];
        staffChats = staffFor(c);
        // The text is cut before escaping, so an entity such as "&lt;" is not broken in the
        // middle, which would make the message invalid HTML.
        staffText = "💬 <b>Сообщение от клиента</b> " + html(textAt(c, "name")) + " " +
                    html(textAt(c, "phone")) + atName(username) + "\n\n«" +
                    html(cut(text, kMessageLimit)) + "»\n\nОтветьте клиенту в Telegram.";
      }
    }
  }
  if (stop) return sendText(chat, kUnsubscribed, keyboardRemoval());
  if (staffText.empty()) return welcome(chat);
  for (int64_t to : staffChats) sendText(to, staffText);
  sendText(chat, kPassedOn);
}

void handleCallback(const std::string& queryId, int64_t from, const std::string& username,
                    const std::string&, const std::string&, const std::string& data) {
  if (data == "stop") {
    // The button takes the same path as a typed "/stop", farewell message included. The sender's
    // id serves as the chat id, since the two are equal in a private chat.
    clientMessage(from, username, "", "", "/stop");
    return answerQuery(queryId, "Вы отписались");
  }
  constexpr std::string_view kWant = "want:";
  if (!data.starts_with(kWant)) return answerQuery(queryId, "");
  WantReply w;
  {
    MutexLock lock(store().mu);
    // The rest after "want:" is the mailing's id: "want:0123456789" gives "0123456789".
    w = noteWant(from, username, data.substr(kWant.size()));
  }
  if (!w.known) return answerQuery(queryId, "Спасибо! Менеджер свяжется с вами");
  answerQuery(queryId, "Спасибо! Менеджер скоро свяжется с вами 🙌");
  sendText(from, "🙌 Отлично! Менеджер Kalmorin свяжется с вами в ближайшее время.");
  json button = openButton();
  for (int64_t to : w.staffChats) sendText(to, w.staffText, button);
}

}  // namespace kr
