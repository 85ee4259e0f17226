// The client side of the bot: subscriptions, client messages and button presses. The bot
// runtime hands every update that is not staff business to these.
#pragma once

#include <cstdint>
#include <string>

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

}  // namespace kr
