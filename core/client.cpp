#include "core/client.h"

#include "core/json_fields.h"
#include "core/json_parse.h"
#include "core/labels.h"
#include "core/text.h"

namespace kr {
namespace {

void keepStoredAgent(json& client, const json* old) {
  if (old && old->contains("agent")) {
    client["agent"] = old->at("agent");
  } else {
    client.erase("agent");
  }
}

}  // namespace

ClientBody parseClient(std::string_view body) {
  // A body past the limit counts as cut off, and a cut-off body does not decode.
  if (body.size() > kClientBodyLimit) return {std::nullopt, "Неверные данные"};
  json c = parseJSON(body);
  if (c.is_discarded() || !c.is_object()) return {std::nullopt, "Неверные данные"};
  auto name = c.find("name");
  if (name == c.end() || !name->is_string() || trimSpace(name->get<std::string>()).empty()) {
    return {std::nullopt, "Укажите имя клиента"};
  }
  if (textAt(c, "kind") != "visa") c.erase("kind");
  for (const char* key : kProtectedKeys) c.erase(key);
  return {std::move(c), ""};
}

void fixAgent(json& client, const json* old, const User& user) {
  bool sale = textAt(client, "status") == "bought";
  if (user.role == kRoleAdmin) {
    if (sale && trimSpace(textAt(client, "agent")).empty()) client["agent"] = user.name;
    return;
  }
  // A credit outlives the status: otherwise a colleague could move the sale back to "new" and
  // sell it again in their own name.
  if (old && !trimSpace(textAt(*old, "agent")).empty()) {
    client["agent"] = old->at("agent");
    return;
  }
  if (sale) {
    client["agent"] = user.name;
    return;
  }
  // No sale and no credit yet: a name written now would already be the credit of the sale to
  // come, so an agent could give it to someone else, or keep it from the colleague who sells.
  keepStoredAgent(client, old);
}

bool mayDeleteClient(const json& client, const User& user) {
  return user.role == kRoleAdmin || textAt(client, "createdBy") == user.name;
}

std::vector<std::string> clientFileIds(const json& client) {
  std::vector<std::string> ids;
  for (const char* key : {"docs", "shots"}) {
    auto list = client.find(key);
    if (list == client.end() || !list->is_array()) continue;
    for (const json& file : *list) {
      std::string id = file.is_object() ? textAt(file, "id") : "";
      if (!id.empty()) ids.push_back(std::move(id));
    }
  }
  return ids;
}

bool isVisaClient(const json& client) {
  return textAt(client, "kind") == "visa";
}

}  // namespace kr
