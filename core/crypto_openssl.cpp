// The crypto module on OpenSSL (every system but Windows, which has crypto_windows.cpp).
#include "core/crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <cstdio>
#include <cstdlib>

namespace kr {

std::string sha256(std::string_view data) {
  unsigned char out[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), out);
  return std::string(reinterpret_cast<char*>(out), sizeof out);
}

std::string hmacSha256(std::string_view key, std::string_view data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  // HMAC sets len to the digest's real size, 32 bytes for SHA-256; the buffer has room for the
  // largest digest OpenSSL knows.
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
       reinterpret_cast<const unsigned char*>(data.data()), data.size(), out, &len);
  return std::string(reinterpret_cast<char*>(out), len);
}

std::string randomBytes(size_t n) {
  std::string out(n, '\0');
  // RAND_bytes returns 1 on success only, so both 0 and -1 end the program. A request for no bytes
  // skips the call.
  if (n > 0 && RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(n)) != 1) {
    // Without a random source no id, salt or session token would be safe to hand out.
    std::fputs("random source failed\n", stderr);
    std::abort();
  }
  return out;
}

std::string base64Encode(std::string_view bytes) {
  // Four characters for each started group of three bytes: 1 byte gives 4, 4 bytes give 8.
  // EVP_EncodeBlock also writes a closing zero, which lands on the string's own terminator.
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(bytes.data()),
                          static_cast<int>(bytes.size()));
  out.resize(n);
  return out;
}

bool base64Decode(std::string_view text, std::string* out) {
  // Checked first because EVP_DecodeBlock itself skips white space around the text. A refusal
  // leaves *out untouched.
  if (!isBase64Text(text)) return false;
  std::string buf(3 * text.size() / 4, '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(buf.data()),
                          reinterpret_cast<const unsigned char*>(text.data()),
                          static_cast<int>(text.size()));
  if (n < 0) return false;
  // EVP_DecodeBlock counts the padding as zero bytes.
  size_t pad = 0;
  if (!text.empty() && text.back() == '=') pad++;
  if (text.size() > 1 && text[text.size() - 2] == '=') pad++;
  // "Zg==" decodes to n = 3 with pad = 2, which leaves the single byte "f".
  buf.resize(n - pad);
  *out = std::move(buf);
  return true;
}

bool equalConstantTime(std::string_view a, std::string_view b) {
  // CRYPTO_memcmp reads the same number of bytes from both sides, so unequal lengths must be ruled
  // out before it.
  if (a.size() != b.size()) return false;
  return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace kr
