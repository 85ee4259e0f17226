/*
 * Reads and replaces the whole list of tour operators. A save decodes every entry of the body
 * before it stores anything, so one bad entry turns the request down with the list unchanged. A
 * successful save answers with the same reply as a read.
 */
#include "server/tour_ops_api.h"

#include <vector>

#include "core/json_fields.h"
#include "core/users.h"
#include "office/tour_ops.h"
#include "server/body.h"
#include "server/reply.h"

namespace kr {
namespace {

constexpr size_t kBodyLimit = 256 * 1024;

}  // namespace

void handleOperators(Call& call) REQUIRES(store().mu) {
  writeJSON(call.res, tourOpsReply());
}

void handleSaveOperators(Call& call) REQUIRES(store().mu) {
  json body = parseBody(call.req, kBodyLimit);
  if (!body.is_object()) return jsonError(call.res, 400, "Неверные данные");
  const json* sent = field(body, "operators");
  std::vector<TourOp> list;
  // A missing or null value leaves the list empty, and the replace below still runs, with no
  // entries; a value of another type gets 400.
  if (sent && !sent->is_null()) {
    if (!sent->is_array()) return jsonError(call.res, 400, "Неверные данные");
    for (const json& e : *sent) {
      TourOp op;
      if (e.is_null() || !decodeTourOp(e, &op)) return jsonError(call.res, 400, "Неверные данные");
      list.push_back(std::move(op));
    }
  }
  if (Status s = replaceTourOps(std::move(list), call.user->name); !s.isOk()) {
    return replyError(call.res, s);
  }
  writeJSON(call.res, tourOpsReply());
}

}  // namespace kr
