// The tour operators file of the data folder.
#include "fuzz/fuzz_util.h"
#include "office/tour_ops.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kr;
  std::vector<TourOp> list;
  if (!decodeTourOps(fuzz::text(data, size), &list)) return 0;
  // Runs before encoding, so the round trip is made with the records as cleaning leaves them; its
  // result is ignored and no record is dropped for it.
  for (TourOp& op : list) (void)cleanTourOp(&op);
  std::string written = encodeTourOps(list);
  std::vector<TourOp> again;
  fuzz::check(decodeTourOps(written, &again), "a written file reads");
  fuzz::check(encodeTourOps(again) == written, "a written file reads back the same");
  return 0;
}
