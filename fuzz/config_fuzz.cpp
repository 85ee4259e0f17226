// The settings file of the data folder.
#include "core/config.h"
#include "fuzz/fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kr;
  std::string written = encodeConfig(decodeConfig(fuzz::text(data, size)));
  fuzz::check(encodeConfig(decodeConfig(written)) == written, "a written file reads back the same");
  return 0;
}
