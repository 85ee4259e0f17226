// The mailings file of the data folder.
#include "fuzz/fuzz_util.h"
#include "telegram/broadcast.h"

// Bytes the decoder refuses are a normal outcome; for the rest, encoding must be stable after one
// pass.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kr;
  std::vector<Bcast> list;
  if (!decodeBcasts(fuzz::text(data, size), &list)) return 0;
  std::string written = encodeBcasts(list);
  std::vector<Bcast> again;
  fuzz::check(decodeBcasts(written, &again), "a written file reads");
  // Comparing texts covers what the encoder writes, without comparing Bcast values.
  fuzz::check(encodeBcasts(again) == written, "a written file reads back the same");
  return 0;
}
