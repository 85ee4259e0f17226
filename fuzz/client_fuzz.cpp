// A client as a page sends it: the body check, the sale-credit rule, the stored encoding.
#include "core/client.h"
#include "core/json_parse.h"
#include "fuzz/fuzz_util.h"
#include "server/store_reply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kr;
  Request req;
  req.body = fuzz::text(data, size);
  Response res;
  std::optional<json> client = readClient(req, res);
  fuzz::check(client.has_value() == (res.status == 200), "a refusal answers 400, nothing else");
  if (!client) return 0;
  User agent{"a1", "Вера", kRoleAgent};
  fixAgent(*client, nullptr, agent);
  std::string stored = dumpJSON(*client);
  fuzz::check(parseJSON(stored) == *client, "the stored client reads back the same");
  return 0;
}
