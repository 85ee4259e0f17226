// The author tours file of the data folder.
#include "fuzz/fuzz_util.h"
#include "office/groups.h"

// Feeds arbitrary bytes to the groups decoder; what it accepts must encode to a text that decodes
// and encodes to itself.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kr;
  std::vector<Group> list;
  if (!decodeGroups(fuzz::text(data, size), &list)) return 0;
  // This first encoding is the reference, not the input.
  std::string written = encodeGroups(list);
  std::vector<Group> again;
  fuzz::check(decodeGroups(written, &again), "a written file reads");
  fuzz::check(encodeGroups(again) == written, "a written file reads back the same");
  return 0;
}
