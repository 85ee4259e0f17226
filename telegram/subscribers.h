// Who subscribes to the mailings: the subscription keys of a client record, the client behind a
// chat, and the phone key that matches a shared number to a stored one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/json.h"
#include "core/store.h"

namespace kr {

// The client's `tgChat`, 0 when missing or not a number.
int64_t clientChat(const json& client);
// A non-zero `tgChat` and `tgSub` "yes".
bool isSubscribed(const json& client);
// In the encoding of every subscribed client: a scan parses only the cards that hold it.
inline constexpr std::string_view kSubscribedFragment = "\"tgSub\":\"yes\"";
// The position of the first client whose `tgChat` is the chat, or -1.
long subscriberIndex(int64_t chat) REQUIRES(store().mu);

// The key of a shared number: its phoneKey, or the digits of a shorter one, so that a number of
// 7 or 8 digits still finds a card where it is written the same.
std::string contactPhoneKey(std::string_view phone);
// The position of the first client whose phone has the key, or -1.
long findByPhoneKey(const std::string& key) REQUIRES(store().mu);

// "visa" for a visa client, else "tour": the kind of its journal entries.
std::string journalKind(const json& client);

}  // namespace kr
