/*
 * Ties client records to Telegram chats and phone numbers. The lookups scan the list from the
 * front and return the first match's position, which is good only while the caller keeps the store
 * lock.
 */
#include "telegram/subscribers.h"

#include "core/client.h"
#include "core/json_fields.h"
#include "core/json_parse.h"
#include "core/phone_key.h"
#include "core/store.h"
#include "core/tg_text.h"

namespace kr {

int64_t clientChat(const json& client) {
  auto it = client.find("tgChat");
  if (it == client.end()) return 0;
  return wholeNumber(*it).value_or(0);
}

bool isSubscribed(const json& client) {
  return clientChat(client) != 0 && textAt(client, "tgSub") == "yes";
}

long subscriberIndex(int64_t chat) {
  const ClientList& list = store().clients();
  std::string fragment = "\"tgChat\":" + std::to_string(chat);
  for (size_t i = 0; i < list.size(); i++) {
    // The text test spares parsing most cards, but it cannot decide alone: the fragment for chat
    // 12 also occurs in a card whose chat is 123.
    if (list.holds(i, fragment) && wholeNumber(list.field(i, "tgChat")) == chat) {
      return static_cast<long>(i);
    }
  }
  return -1;
}

std::string contactPhoneKey(std::string_view phone) {
  std::string key = phoneKey(phone);
  return key.empty() ? onlyDigits(phone) : key;
}

long findByPhoneKey(const std::string& key) {
  const ClientList& list = store().clients();
  for (size_t i = 0; i < list.size(); i++) {
    if (contactPhoneKey(list.text(i, "phone")) == key) return static_cast<long>(i);
  }
  return -1;
}

std::string journalKind(const json& client) {
  return isVisaClient(client) ? "visa" : "tour";
}

}  // namespace kr
