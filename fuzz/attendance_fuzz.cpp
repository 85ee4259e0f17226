// The attendance file of the data folder.
#include "fuzz/fuzz_util.h"
#include "office/attendance.h"

// Input the decoder refuses ends the run quietly; accepted input must survive encode, decode,
// encode.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kr;
  AttSettings settings;
  std::map<std::string, AttRec> recs;
  if (!decodeAttFile(fuzz::text(data, size), &settings, &recs)) return 0;
  std::string written = encodeAttFile(settings, recs);
  AttSettings s2;
  std::map<std::string, AttRec> r2;
  fuzz::check(decodeAttFile(written, &s2, &r2), "a written file reads");
  // Compared with the first encoding, not with the input, which need not be spelled the way the
  // encoder writes it.
  fuzz::check(encodeAttFile(s2, r2) == written, "a written file reads back the same");
  return 0;
}
