/*
 * Decodes a client card from a request body, drops the keys its sender may not set, and settles
 * which agent a bought card is credited to.
 */
#include "server/client.h"

#include "server/json_parse.h"
#include "server/labels.h"
#include "server/text.h"

namespace kr {

ClientBody parseClient(std::string_view body) {
  // A body past the limit counts as cut off, and a cut-off body does not decode.
  if (body.size() > kClientBodyLimit) return {std::nullopt, "Неверные данные"};
  json c = parseJSON(body);
  if (c.is_discarded() || !c.is_object()) return {std::nullopt, "Неверные данные"};
  auto name = c.find("name");
  if (name == c.end() || !name->is_string() || trimSpace(name->get<std::string>()).empty()) {
    return {std::nullopt, "Укажите имя клиента"};
  }
  // "visa" is the one kind kept; any other value is dropped, so the card reads as having none.
  if (clientText(c, "kind") != "visa") c.erase("kind");
  for (const char* key : kProtectedKeys) c.erase(key);
  return {std::move(c), ""};
}

// When this returns nothing the 400 is already written, so the caller only has to return.
std::optional<json> readClient(const Request& req, Response& res) {
  ClientBody b = parseClient(req.body);
  if (!b.client) jsonError(res, 400, b.error);
  return std::move(b.client);
}

void fixAgent(json& client, const json* old, const User& user) {
  if (clientText(client, "status") != "bought") return;
  if (user.Role == kRoleAdmin) {
    if (trimSpace(clientText(client, "agent")).empty()) client["agent"] = user.Name;
    return;
  }
  // On a card already bought, the stored agent wins over the one sent, so a non-head cannot
  // reassign it. On a new purchase, or when the stored agent is empty, the user saving the card is
  // credited.
  if (old && clientText(*old, "status") == "bought" && !clientText(*old, "agent").empty()) {
    client["agent"] = clientText(*old, "agent");
  } else {
    client["agent"] = user.Name;
  }
}

std::string clientText(const json& client, const char* key) {
  // A number or null under the key reads as "", the same as a missing key.
  auto it = client.find(key);
  return it != client.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool isVisaClient(const json& client) {
  return clientText(client, "kind") == "visa";
}

}  // namespace kr
