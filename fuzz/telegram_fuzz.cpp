// A Bot API reply, and the updates of a getUpdates reply.
#include "fuzz/fuzz_util.h"
#include "telegram/bot.h"
#include "telegram/tg_client.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kr;
  TgResult r = decodeTg(fuzz::text(data, size));
  fuzz::check(r.ok || r.result.is_null(), "a failure carries no result");
  if (!r.ok || !r.result.is_array()) return 0;
  for (const json& u : r.result) {
    if (!u.is_object()) continue;
    TgUpdate up = readUpdate(u);
    displayName(up.from);
  }
  return 0;
}
