/*
 * Turns a saved client or a ready text into Telegram messages for the linked staff. notifyChange
 * compares the old and new versions: handOver may write to the new owner, and headNotice collects
 * the texts and files for the heads. Recipients and texts are settled while the caller holds the
 * store lock; the queued jobs carry their own copies and do the sending. staffFor and isMine
 * answer whom a client concerns, each with its own order of owner, agent and creator.
 */
#include "telegram/notify.h"

#include <algorithm>
#include <utility>

#include "core/client.h"
#include "core/json_fields.h"
#include "core/store.h"
#include "core/text.h"
#include "core/tg_text.h"
#include "telegram/bot_state.h"
#include "telegram/sale.h"
#include "telegram/sends.h"
#include "telegram/tg_client.h"

namespace kr {
namespace {

// A null client has no owner, so a missing old version needs no check at the call.
std::string owner(const json* c) {
  return c ? trimSpace(textAt(*c, "owner")) : "";
}

bool isBought(const json* c) {
  return c && textAt(*c, "status") == "bought";
}

// Changed against the old version, or there is no old version.
bool changed(const json* old, const json& now, const char* key) {
  return !old || textAt(*old, key) != textAt(now, key);
}

void handOver(const json* old, const json& now, const User& actor) REQUIRES(store().mu) {
  std::string to = owner(&now);
  // Silent when there is no owner, when the actor took the client himself, or when the owner
  // stayed the same. For a new client any other owner counts as a hand-over.
  if (to.empty() || to == actor.name || (old && to == owner(old))) return;
  const User* u = findUserByName(to);
  if (!u || u->tgId == 0) return;
  std::string text = "📥 <b>Вам передали клиента</b>\n👤 <b>" + html(textAt(now, "name")) + "</b> " +
                     html(textAt(now, "phone"));
  std::string wish = textAt(now, "wish");
  if (!wish.empty()) text += "\n💬 " + html(cut(wish, 200));
  text += "\nПередал(а): " + html(actor.name);
  // The job takes the chat number and not `u`, which points into the store and must not be used
  // once the lock is gone.
  sendLater([chat = u->tgId, text] { sendText(chat, text, openButton()); });
}

// What the heads are told about one save: texts in order, then files with their caption.
struct HeadNotice {
  std::vector<std::string> texts;
  std::vector<SaleFile> files;
  std::string caption;
};

// Compares the versions and fills in only what changed; with nothing to tell, texts and files both
// stay empty. Names and other client fields are escaped here because the texts are HTML.
HeadNotice headNotice(const json* old, const json& now) REQUIRES(store().mu) {
  HeadNotice n;
  std::string name = html(textAt(now, "name"));
  std::string tour = html(textAt(now, "tour"));
  std::string agent = html(agentOf(now));
  // True only on the step into "bought", so saving a sold client again doesn't announce it twice.
  // A new client saved as bought counts too.
  bool boughtNow = isBought(&now) && !isBought(old);
  if (!isVisaClient(now)) {
    if (boughtNow) {
      // saleMessage counts the month's sales from the store, so this sale is in its KPI only if
      // the store already holds it.
      n.texts.push_back(saleMessage(now));
      n.files = clientFiles(now, nullptr);
      n.caption = "📎 <b>" + name + "</b> · " + tour + "\nПаспорта и скриншоты";
    } else if (isBought(old) && isBought(&now)) {
      // Only files missing from the old version. The caption is set even when there are none, so
      // `files` and not `caption` tells whether there is anything to send.
      n.files = clientFiles(now, old);
      n.caption = "📎 <b>Новые документы</b> · " + name + "\n" + tour + " · агент: " + agent;
    }
  } else {
    if (boughtNow) {
      n.texts.push_back("🛂 <b>Виза согласована</b>\n" + agent + ": <b>" + tour +
                        "</b>\nКлиент: " + name + " " + html(textAt(now, "phone")));
    }
    std::string stage = textAt(now, "vstage");
    if ((stage == "approved" || stage == "refused") && changed(old, now, "vstage")) {
      std::string head = stage == "approved" ? "✅ Виза ОДОБРЕНА" : "❌ В визе ОТКАЗАНО";
      n.texts.push_back("<b>" + head + "</b>\n" + name + " · " + tour + " (агент: " + agent + ")");
    }
  }
  std::string fb = textAt(now, "fb");
  // Sent when `fb` itself changes; a new `fbText` alone sends nothing. "no" is the unhappy answer,
  // and every other non-empty value counts as happy.
  if (!isVisaClient(now) && !fb.empty() && changed(old, now, "fb")) {
    bool bad = fb == "no";
    n.texts.push_back(std::string(bad ? "😞" : "😊") + " <b>" + name + "</b> " +
                      (bad ? "НЕДОВОЛЕН(А) поездкой" : "доволен(а) поездкой") + "\nТур: " + tour +
                      " (агент: " + agent + ")\n«" + html(cut(textAt(now, "fbText"), 300)) + "»");
  }
  return n;
}

}  // namespace

// `except` is compared with the account id, not the name. The text is sent as given, so the caller
// escapes any client data in it.
void notifyStaff(const std::string& text, const std::string& except, const std::string& role) {
  if (botUsername().empty()) return;
  std::vector<int64_t> chats;
  for (const User& u : store().staff.users) {
    if (u.tgId == 0 || u.id == except || (!role.empty() && u.role != role)) continue;
    chats.push_back(u.tgId);
  }
  if (chats.empty()) return;
  sendLater([chats = std::move(chats), text] {
    json button = openButton();
    for (int64_t chat : chats) sendText(chat, text, button);
  });
}

void notifyChange(const json* old, const json& now, const User& actor) {
  if (botUsername().empty()) return;
  handOver(old, now, actor);
  HeadNotice n = headNotice(old, now);
  if (n.texts.empty() && n.files.empty()) return;
  std::vector<int64_t> heads;
  for (const User& u : store().staff.users) {
    if (u.tgId != 0 && u.role == kRoleAdmin && u.id != actor.id) heads.push_back(u.tgId);
  }
  if (heads.empty()) return;
  sendLater([heads = std::move(heads), n = std::move(n)] {
    for (int64_t chat : heads) {
      // Texts go before files because the sale announcement says that the documents follow below.
      for (const std::string& text : n.texts) sendText(chat, text);
      if (!n.files.empty()) sendFiles(chat, n.files, n.caption);
    }
  });
}

std::vector<int64_t> staffFor(const json& client) {
  std::vector<int64_t> chats;
  for (const char* key : {"owner", "agent", "createdBy"}) {
    std::string name = trimSpace(textAt(client, key));
    if (name.empty()) continue;
    const User* u = findUserByName(name);
    if (u && u->tgId != 0) chats.push_back(u->tgId);
    // Stops at the first non-empty name even if that person is unknown or not linked; then only
    // the heads are told.
    break;
  }
  for (const User& u : store().staff.users) {
    if (u.tgId == 0 || u.role != kRoleAdmin) continue;
    // The responsible person may be a head and already on the list.
    if (std::find(chats.begin(), chats.end(), u.tgId) == chats.end()) chats.push_back(u.tgId);
  }
  return chats;
}

bool isMine(const json& client, const std::string& name) {
  std::string own = trimSpace(textAt(client, "owner"));
  if (!own.empty()) return own == name;
  std::string agent = textAt(client, "agent");
  if (textAt(client, "status") == "bought" && !agent.empty()) return agent == name;
  // Having been entered by someone doesn't make a lead's client theirs: without an owner, or an
  // agent once bought, it belongs to nobody.
  if (!textAt(client, "leadId").empty()) return false;
  return textAt(client, "createdBy") == name;
}

}  // namespace kr
