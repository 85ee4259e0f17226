/*
 * Turns one raw Bot API update into a flat record, trying a button press first, then a private
 * chat's contact, then its text. The helpers yield zero or an empty object when a key is missing
 * or mistyped, so nested reads chain without checks.
 */
#include "telegram/update.h"

#include "core/json_fields.h"
#include "core/text.h"

namespace kr {
namespace {

using json = nlohmann::json;

int64_t num64(const json& obj, const char* key) {
  auto it = obj.find(key);
  return it != obj.end() && it->is_number_integer() ? it->get<int64_t>() : 0;
}

// The result refers into parent or to one shared empty object, so parent must outlive it.
const json& obj(const json& parent, const char* key) {
  static const json kEmpty = json::object();
  auto it = parent.find(key);
  return it != parent.end() && it->is_object() ? *it : kEmpty;
}

TgFrom readFrom(const json& from) {
  return {num64(from, "id"), textAt(from, "username"), textAt(from, "first_name"),
          textAt(from, "last_name")};
}

}  // namespace

TgUpdate readUpdate(const json& u) {
  TgUpdate up;
  up.updateId = num64(u, "update_id");
  if (auto q = u.find("callback_query"); q != u.end() && q->is_object()) {
    up.kind = TgUpdate::Kind::callback;
    up.from = readFrom(obj(*q, "from"));
    up.callbackId = textAt(*q, "id");
    up.data = textAt(*q, "data");
    return up;
  }
  const json& m = obj(u, "message");
  // An update without a message or chat yields an empty type and leaves here too, with only
  // updateId set.
  if (textAt(obj(m, "chat"), "type") != "private") return up;
  up.from = readFrom(obj(m, "from"));
  if (auto c = m.find("contact"); c != m.end() && c->is_object()) {
    up.kind = TgUpdate::Kind::contact;
    up.phone = textAt(*c, "phone_number");
    up.firstName = textAt(*c, "first_name");
    up.lastName = textAt(*c, "last_name");
    up.contactUserId = num64(*c, "user_id");
    return up;
  }
  up.kind = TgUpdate::Kind::message;
  up.text = trimSpace(textAt(m, "text"));
  return up;
}

}  // namespace kr
