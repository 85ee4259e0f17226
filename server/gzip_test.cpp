/*
 * Checks the compressor by round trip: pieces are packed, unpacked with zlib directly and compared
 * with their plain concatenation.
 */
#include "server/gzip.h"

#include <zlib.h>

#include <random>

#include <gtest/gtest.h>

namespace kr {
namespace {

std::string gunzip(const std::string& packed) {
  z_stream z{};
  EXPECT_EQ(inflateInit2(&z, 15 + 16), Z_OK);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
  z.avail_in = static_cast<uInt>(packed.size());
  std::string out;
  char buf[4096];
  int rc = Z_OK;
  // Input that stops short makes inflate return something other than Z_OK, which ends the loop,
  // and the check for Z_STREAM_END below then fails.
  while (rc == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(buf);
    z.avail_out = sizeof buf;
    rc = inflate(&z, Z_NO_FLUSH);
    out.append(buf, sizeof buf - z.avail_out);
  }
  inflateEnd(&z);
  EXPECT_EQ(rc, Z_STREAM_END);
  return out;
}

// Pieces are compressed as one stream, whatever their sizes: empty, tiny, and larger than the
// output chunk even when they do not compress.
TEST(gzipCompress, PiecesUnpackToTheirConcatenation) {
  // The fixed seed makes each run use the same bytes. At 700 KB of noise, the output has to pass
  // through the 256 KB chunk several times.
  std::mt19937 rng(3);
  std::string noise(700 * 1024, '\0');
  for (char& c : noise) c = static_cast<char>(rng());
  std::string text;
  for (int i = 0; i < 20000; i++)
    text += "{\"id\":\"" + std::to_string(i) + "\",\"name\":\"Анна\"},";
  auto packed = gzipCompress({});
  ASSERT_TRUE(packed);
  EXPECT_EQ(gunzip(*packed), "");
  // The empty last piece must still close the stream.
  packed = gzipCompress({"", "a", ""});
  ASSERT_TRUE(packed);
  EXPECT_EQ(gunzip(*packed), "a");
  packed = gzipCompress({"{\"clients\":", text, noise, "}"});
  ASSERT_TRUE(packed);
  EXPECT_EQ(gunzip(*packed), "{\"clients\":" + text + noise + "}");
  EXPECT_LT(packed->capacity(), packed->size() + 64 * 1024) << "no spare buffer kept";
}

}  // namespace
}  // namespace kr
