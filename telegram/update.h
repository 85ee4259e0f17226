// One Bot API update read into a plain record: what kind it is and the fields the bot uses.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace kr {

// The sender of a message or button press.
struct TgFrom {
  int64_t id = 0;
  std::string username;
  std::string firstName;
  std::string lastName;
};

struct TgUpdate {
  enum class Kind { ignored, callback, contact, message };
  Kind kind = Kind::ignored;
  int64_t updateId = 0;
  TgFrom from;
  std::string callbackId, data;            // a button press
  std::string phone, firstName, lastName;  // a shared contact
  int64_t contactUserId = 0;
  std::string text;  // a message, trimmed
};

// A button press, or else a private chat's shared contact or text message; anything else is
// ignored. A missing or mistyped field counts as empty, never throws.
TgUpdate readUpdate(const nlohmann::json& u);

}  // namespace kr
