// Placeholder of the client side until subscriptions and mailings are built: staff features do
// not depend on it, and client updates are received and confirmed but not answered yet.
#include "telegram/client_chat.h"

namespace kr {

void clientStart(int64_t, const std::string&, const std::string&, const std::string&,
                 const std::string&) {}

void handleContact(int64_t, const std::string&, const std::string&, const std::string&,
                   const std::string&, const std::string&, const std::string&, int64_t) {}

void clientMessage(int64_t, const std::string&, const std::string&, const std::string&,
                   const std::string&) {}

void handleCallback(const std::string&, int64_t, const std::string&, const std::string&,
                    const std::string&, const std::string&) {}

}  // namespace kr
