// The crypto module on Windows: CNG (bcrypt) for hashes, HMAC and random bytes, crypt32 for
// Base64.
#include "core/crypto.h"

// clang-format off
#include <windows.h>
#include <bcrypt.h>
#include <wincrypt.h>
// clang-format on

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace kr {
namespace {

[[noreturn]] void fail(const char* what) {
  // Without these no id, salt, session token or signature check would be safe.
  std::fprintf(stderr, "%s failed\n", what);
  std::abort();
}

// SHA-256, keyed (HMAC) when `key` is given.
std::string digest(std::string_view data, const std::string_view* key) {
  BCRYPT_ALG_HANDLE alg = nullptr;
  ULONG flags = key ? BCRYPT_ALG_HANDLE_HMAC_FLAG : 0;
  if (BCryptOpenAlgorithmProvider(&alg, BCRYPT_SHA256_ALGORITHM, nullptr, flags) != 0) {
    fail("BCryptOpenAlgorithmProvider");
  }
  BCRYPT_HASH_HANDLE hash = nullptr;
  auto* secret = key ? reinterpret_cast<PUCHAR>(const_cast<char*>(key->data())) : nullptr;
  ULONG secretLen = key ? static_cast<ULONG>(key->size()) : 0;
  std::string out(32, '\0');
  bool ok = BCryptCreateHash(alg, &hash, nullptr, 0, secret, secretLen, 0) == 0;
  // BCryptHashData takes at most 4 GiB at a time.
  for (size_t at = 0; ok && at < data.size(); at += 1u << 30) {
    size_t n = std::min(data.size() - at, size_t{1} << 30);
    ok = BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(data.data() + at)),
                        static_cast<ULONG>(n), 0) == 0;
  }
  ok = ok && BCryptFinishHash(hash, reinterpret_cast<PUCHAR>(out.data()), 32, 0) == 0;
  if (hash) BCryptDestroyHash(hash);
  BCryptCloseAlgorithmProvider(alg, 0);
  if (!ok) fail("BCrypt hash");
  return out;
}

}  // namespace

std::string sha256(std::string_view data) {
  return digest(data, nullptr);
}

std::string hmacSha256(std::string_view key, std::string_view data) {
  return digest(data, &key);
}

std::string randomBytes(size_t n) {
  std::string out(n, '\0');
  if (n > 0 && BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(out.data()), static_cast<ULONG>(n),
                               BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0) {
    fail("BCryptGenRandom");
  }
  return out;
}

std::string base64Encode(std::string_view bytes) {
  if (bytes.empty()) return "";
  const DWORD flags = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF;
  auto* in = reinterpret_cast<const BYTE*>(bytes.data());
  DWORD size = 0;
  if (!CryptBinaryToStringA(in, static_cast<DWORD>(bytes.size()), flags, nullptr, &size)) {
    fail("CryptBinaryToStringA");
  }
  std::string out(size, '\0');
  if (!CryptBinaryToStringA(in, static_cast<DWORD>(bytes.size()), flags, out.data(), &size)) {
    fail("CryptBinaryToStringA");
  }
  out.resize(size);  // without the terminating zero
  return out;
}

bool base64Decode(std::string_view text, std::string* out) {
  if (!isBase64Text(text)) return false;
  if (text.empty()) {
    out->clear();
    return true;
  }
  DWORD size = static_cast<DWORD>(text.size());
  std::string buf(3 * text.size() / 4, '\0');
  DWORD got = static_cast<DWORD>(buf.size());
  if (!CryptStringToBinaryA(text.data(), size, CRYPT_STRING_BASE64,
                            reinterpret_cast<BYTE*>(buf.data()), &got, nullptr, nullptr)) {
    return false;
  }
  buf.resize(got);
  *out = std::move(buf);
  return true;
}

bool equalConstantTime(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // Every byte is looked at whatever the earlier ones were.
  volatile unsigned char diff = 0;
  for (size_t i = 0; i < a.size(); i++) {
    diff = diff | static_cast<unsigned char>(a[i] ^ b[i]);
  }
  return diff == 0;
}

}  // namespace kr
