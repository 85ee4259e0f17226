// The client side of the bot: subscriptions by shared number or personal link, client messages
// passed on to staff, and button presses under mailings. The bot runtime hands every update
// that is not staff business to these; each takes the store lock for its reads and changes and
// releases it before any Telegram request.
#pragma once

#include <cstdint>
#include <string>

#include "core/json.h"
#include "core/store.h"

namespace kr {

// "/start sub" or "/start c_<code>": `param` is "sub" or "c_" + code.
void clientStart(int64_t chat, const std::string& username, const std::string& firstName,
                 const std::string& lastName, const std::string& param);
// A private message carrying a shared contact.
void handleContact(int64_t chat, const std::string& username, const std::string& firstName,
                   const std::string& lastName, const std::string& phone,
                   const std::string& contactFirst, const std::string& contactLast,
                   int64_t contactUserId);
// A private text message from someone who is not linked staff.
void clientMessage(int64_t chat, const std::string& username, const std::string& firstName,
                   const std::string& lastName, const std::string& text);
// A button press.
void handleCallback(const std::string& queryId, int64_t from, const std::string& username,
                    const std::string& firstName, const std::string& lastName,
                    const std::string& data);

// Subscribes the client at `index` to the chat, saves the list (a failed save is kept for the
// next one) and journals it; returns the client's name. Positions taken before do not survive
// it (the lock is let go during the write).
std::string linkClient(size_t index, int64_t chat, const std::string& username)
    REQUIRES(store().mu);
// The thanks for subscribing, addressed by the first word of the name when there is one.
std::string subDone(const std::string& name);

// The reply keyboard with the one button that shares the sender's number.
json shareKeyboard();
// Takes that keyboard away again.
json keyboardRemoval();

}  // namespace kr
