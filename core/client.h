// The two rules applied to every client a page sends: reading the body and crediting a sale.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/users.h"

namespace kr {

inline constexpr size_t kClientBodyLimit = 1048576;

// The checked client of a body, or the Russian error text for a 400 reply.
struct ClientBody {
  std::optional<json> client;
  std::string error;
};

// At most 1 MiB, one JSON object, a non-blank `name`; `kind` kept only when "visa";
// the protected Telegram keys removed; every other key kept as sent.
ClientBody parseClient(std::string_view body);

// The sale-credit rule. A head may name any agent and becomes the agent of a sale with none.
// Anyone else never changes a stored non-empty `agent`, whatever the old and new status; on a
// client without one they become the agent of a sale and can name nobody before it. `old` is
// null for a new client.
void fixAgent(json& client, const json* old, const User& user);

// The one refusal of deleting a client, also given for its files.
inline constexpr const char* kDeleteClientRefused =
    "Удалить клиента может только руководитель или тот, кто его добавил";
// A head may delete any client, anyone else only the clients they added.
bool mayDeleteClient(const json& client, const User& user);
// The attachment ids of a client's `docs` and `shots`, in order, repeats included.
std::vector<std::string> clientFileIds(const json& client);
// `kind` is exactly "visa".
bool isVisaClient(const json& client);

}  // namespace kr
