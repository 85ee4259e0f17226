// One line of the journal file.
#include "core/journal.h"
#include "fuzz/fuzz_util.h"

// A line that decodes is encoded to JSON text, and that text must decode and encode again without
// a change.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kr;
  LogEntry e;
  if (!decodeLog(fuzz::text(data, size), &e)) return 0;
  std::string line = dumpJSON(encodeLog(e));
  LogEntry again;
  // Checked first, since `again` is compared only after a successful read.
  fuzz::check(decodeLog(line, &again), "a written line reads");
  fuzz::check(dumpJSON(encodeLog(again)) == line, "a written line reads back the same");
  return 0;
}
