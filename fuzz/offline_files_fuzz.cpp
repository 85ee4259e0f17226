// The offline copy and the offline queue of an agent computer's data folder.
#include "desktop/offline_store.h"
#include "fuzz/fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kr;
  std::string_view bytes = fuzz::text(data, size);

  std::string queue = encodeOffQueue(decodeOffQueue(bytes));
  fuzz::check(encodeOffQueue(decodeOffQueue(queue)) == queue,
              "a written queue reads back the same");

  std::string copy = encodeOffCache(decodeOffCache(bytes));
  fuzz::check(encodeOffCache(decodeOffCache(copy)) == copy, "a written copy reads back the same");
  return 0;
}
