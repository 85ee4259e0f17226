// The store's refusals as HTTP replies, for the handlers.
#pragma once

#include <optional>
#include <string>

#include "core/json.h"
#include "core/store.h"
#include "server/http.h"

namespace kr {

// commitStore for handlers: on failure replies 500 itself and returns false.
bool commit(Response& res) REQUIRES(store().mu);
// The 500 reply of a staff file that could not be written.
void staffWriteError(Response& res, const std::string& err);
// change.save() for a handler: on failure also replies 500 and returns false.
bool saveStaff(StaffChange& change, Response& res) REQUIRES(store().mu);
// The request body as a client (parseClient); on failure replies 400 with its message.
std::optional<json> readClient(const Request& req, Response& res);

}  // namespace kr
