// Hashes, HMAC, random bytes, Base64 and constant-time comparison: the only module that talks
// to the system's cryptography (OpenSSL, or CNG on Windows); callers see plain strings of bytes.
#pragma once

#include <string>
#include <string_view>

namespace kr {

// Raw 32-byte digests.
std::string sha256(std::string_view data);
std::string hmacSha256(std::string_view key, std::string_view data);

// n bytes from the operating system's cryptographic random source.
std::string randomBytes(size_t n);
// n random bytes written as 2n lowercase hex digits; every id, salt, token and code.
std::string randHex(size_t n);

std::string toHex(std::string_view bytes);
std::string base64Encode(std::string_view bytes);
// Standard alphabet with padding; false when the text is not valid Base64.
bool base64Decode(std::string_view text, std::string* out);
// Whether the text is Base64 in that form: a multiple of 4 long, padding only at the end.
bool isBase64Text(std::string_view text);

// True when both texts have the same length and bytes; time does not depend on where they differ.
bool equalConstantTime(std::string_view a, std::string_view b);

}  // namespace kr
