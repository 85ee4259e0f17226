// A line of a page source as the page assembler reads it.
#include <string>

#include "fuzz/fuzz_util.h"
#include "web/tools/include_line.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string line(kr::fuzz::text(data, size));
  std::string path;
  if (kr::includeLine(line, &path)) {
    kr::fuzz::check(!path.empty(), "an include names a file");
    kr::fuzz::check(path.find_first_of(" \t\r\n\v\f") == std::string::npos, "a path has no blanks");
  }
  return 0;
}
