/*
 * Checks hashes against published digests, Base64 in both directions, and the random and
 * comparison helpers. It goes through the interface in core/crypto.h alone, so the same
 * expectations hold for either system's implementation.
 */
#include "core/crypto.h"

#include <gtest/gtest.h>

namespace kr {
namespace {

TEST(crypto, KnownDigests) {
  EXPECT_EQ(toHex(sha256("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(toHex(sha256("abc")),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // RFC 4231, cases 2 and 6 (a key longer than the block).
  EXPECT_EQ(toHex(hmacSha256("Jefe", "what do ya want for nothing?")),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
  EXPECT_EQ(toHex(hmacSha256(std::string(131, '\xaa'),
                             "Test Using Larger Than Block-Size Key - Hash Key First")),
            "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54");
}

TEST(crypto, Base64BothWaysAndStrictDecoding) {
  struct Case {
    std::string bytes;
    const char* text;
  } cases[] = {{"", ""},        {"f", "Zg=="},          {"fo", "Zm8="},
               {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"}, {std::string("\xff\xfe\0", 3), "//4A"}};
  for (const Case& c : cases) {
    EXPECT_EQ(base64Encode(c.bytes), c.text);
    // Old content has to be replaced, even when the decoded result is empty.
    std::string back = "junk";
    ASSERT_TRUE(base64Decode(c.text, &back)) << c.text;
    EXPECT_EQ(back, c.bytes) << c.text;
  }
  // These break the rules one by one: a length that is not a multiple of 4, a letter after
  // padding, padding too early or too long, and characters outside the alphabet. The output must
  // keep its old value each time.
  for (const char* bad : {"Zg=", "Zg=a", "Z===", "=Zm9", "Zm9v\n", "Zm 9", "Zm9-", "Zm9v===="}) {
    std::string out = "kept";
    EXPECT_FALSE(base64Decode(bad, &out)) << bad;
    EXPECT_EQ(out, "kept") << bad;
  }
  // 70000 bytes leave one over after groups of three, so this long text also ends in two padding
  // characters.
  std::string big(70000, 'x');
  std::string back;
  ASSERT_TRUE(base64Decode(base64Encode(big), &back));  // no line breaks, any length
  EXPECT_EQ(back, big);
}

TEST(crypto, RandomBytesAndComparison) {
  EXPECT_EQ(randomBytes(0), "");
  EXPECT_EQ(randomBytes(32).size(), 32u);
  // Two equal draws of 16 bytes are possible in theory, but at odds of 1 in 2^128.
  EXPECT_NE(randomBytes(16), randomBytes(16));
  std::string hex = randHex(6);
  EXPECT_EQ(hex.size(), 12u);
  EXPECT_EQ(hex.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_TRUE(equalConstantTime("", ""));
  EXPECT_TRUE(equalConstantTime("token", "token"));
  EXPECT_FALSE(equalConstantTime("token", "tokeN"));
  EXPECT_FALSE(equalConstantTime("token", "token!"));
}

}  // namespace
}  // namespace kr
