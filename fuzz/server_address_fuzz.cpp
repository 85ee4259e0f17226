// A server address as typed on an agent computer, and "host:port" texts.
#include "desktop/server_address.h"
#include "fuzz/fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kr;
  std::string_view typed = fuzz::text(data, size);
  std::string address = normalizeServer(typed);
  if (!address.empty()) {
    fuzz::check(normalizeServer(address) == address, "a normalised address stays as it is");
  }
  std::string host, port;
  splitAddress(typed, &host, &port);
  return 0;
}
