// The clients file of the data folder.
#include "core/store.h"
#include "fuzz/fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kr;
  std::vector<json> list;
  if (!decodeClients(fuzz::text(data, size), &list)) return 0;
  std::vector<json> again;
  fuzz::check(decodeClients(encodeClients(list), &again), "a written file reads");
  fuzz::check(again == list, "a written file reads back the same clients");
  return 0;
}
