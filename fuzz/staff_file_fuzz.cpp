// The staff file of the data folder: accounts, sessions, pending Telegram links, plan settings.
#include "core/users.h"
#include "fuzz/fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kr;
  UsersFile f;
  if (!decodeUsersFile(fuzz::text(data, size), &f)) return 0;
  for (const User& u : f.users) publicView(u);
  std::string written = encodeUsersFile(f);
  UsersFile again;
  fuzz::check(decodeUsersFile(written, &again), "a written file reads");
  fuzz::check(encodeUsersFile(again) == written, "a written file reads back the same");
  return 0;
}
