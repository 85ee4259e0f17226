/*
 * Turns the outcome of store and staff saves, and a client body that cannot be parsed, into HTTP
 * replies, so a handler only has to return when it gets false or an empty optional.
 */
#include "server/store_reply.h"

#include "core/client.h"
#include "server/reply.h"

namespace kr {

bool commit(Call& call) {
  // The id is copied first because the user pointer may not survive the write; findUser then gives
  // a fresh one, on failure as well as on success.
  std::string userId = call.user ? call.user->id : "";
  Status st = commitStore();
  if (call.user) call.user = findUser(userId);
  if (st.isOk()) return true;
  jsonError(call.res, 500, "Не удалось записать файл данных: " + st.message);
  return false;
}

void staffWriteError(Response& res, const std::string& err) {
  jsonError(res, 500, "Не удалось записать файл сотрудников: " + err);
}

bool saveStaff(StaffChange& change, Response& res) {
  Status st = change.save();
  if (st.isOk()) return true;
  staffWriteError(res, st.message);
  return false;
}

std::optional<json> readClient(const Request& req, Response& res) {
  ClientBody b = parseClient(req.body);
  if (!b.client) jsonError(res, 400, b.error);
  return std::move(b.client);
}

}  // namespace kr
