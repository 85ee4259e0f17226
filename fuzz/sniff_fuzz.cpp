// Content sniffing of an upload. The first byte is the length of the uploaded file's name,
// taken from the end of the input; the rest is the file.
#include "core/sniff.h"
#include "fuzz/fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kr;
  if (size == 0) return 0;
  std::string_view rest = fuzz::text(data + 1, size - 1);
  size_t nameLen = std::min<size_t>(data[0], rest.size());
  std::string_view name = rest.substr(rest.size() - nameLen);
  std::string_view bytes = rest.substr(0, rest.size() - nameLen);
  std::string_view type = sniffType(bytes);
  fuzz::check(type == sniffType(bytes.substr(0, kSniffLen)), "only the leading bytes count");
  std::string ext = attachmentExt(bytes, name);
  fuzz::check(ext.find_first_of("/.\\") == std::string::npos, "an extension is a plain word");
  return 0;
}
