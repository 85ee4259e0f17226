// The store's refusals as HTTP replies, for the handlers.
#pragma once

#include <optional>
#include <string>

#include "core/json.h"
#include "core/store.h"
#include "server/http.h"
#include "server/router.h"

namespace kr {

// commitStore for handlers: on failure replies 500 itself and returns false. The store lock is
// let go during the write (see Store::commit): call.user is looked up again (null when the
// account was removed meanwhile), and what the handler took from the store before must be a copy.
bool commit(Call& call) REQUIRES(store().mu);
// The 500 reply of a staff file that could not be written.
void staffWriteError(Response& res, const std::string& err);
// change.save() for a handler: on failure also replies 500 and returns false.
bool saveStaff(StaffChange& change, Response& res) REQUIRES(store().mu);
// The request body as a client (parseClient); on failure replies 400 with its message.
std::optional<json> readClient(const Request& req, Response& res);

}  // namespace kr
