// The Mini App's init data. The first byte picks the mode: the input as the whole init data
// (forged, so only the parsing before the signature check is reached), or the input as the
// `user` field of init data signed with the bot's token the way Telegram signs it.
#include "core/crypto.h"
#include "core/http_client.h"
#include "fuzz/fuzz_util.h"
#include "telegram/initdata.h"

namespace {

constexpr const char* kToken = "123456789:AAHdqTcvCH1vGWJxfSeofSAs0K5PALDsawQ";
constexpr int64_t kNow = 1765000000;

std::string signedWithUser(std::string_view user) {
  using namespace kr;
  std::string authDate = std::to_string(kNow);
  std::string check = "auth_date=" + authDate + "\nuser=" + std::string(user);
  std::string hash = toHex(hmacSha256(hmacSha256("WebAppData", kToken), check));
  return "auth_date=" + authDate + "&user=" + queryEscape(user) + "&hash=" + hash;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kr;
  if (size == 0) return 0;
  std::string_view rest = fuzz::text(data + 1, size - 1);
  int64_t id = 0;
  if (data[0] & 1) {
    checkInitDataWith(rest, kToken, kNow, &id);
    return 0;
  }
  if (checkInitDataWith(signedWithUser(rest), kToken, kNow, &id)) {
    fuzz::check(id != 0, "a user id of 0 never signs in");
  }
  return 0;
}
