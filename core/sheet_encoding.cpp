// Text encodings of CSV files, all turned into UTF-8.
#include "core/sheet_encoding.h"

#include <cstdint>

#include "core/text.h"

namespace kr {

namespace {

// Windows-1251 bytes 0x80..0xBF (code page 1251); 0xC0..0xFF are А..я, U+0410..U+044F in
// order. 0x98 is unassigned.
constexpr char16_t kCp1251High[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
};

// substr cuts the length to what is there, so a text shorter than `head` compares unequal and
// doesn't throw.
bool startsWith(std::string_view s, std::string_view head) {
  return s.substr(0, head.size()) == head;
}

}  // namespace

std::string cp1251ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char ch : bytes) {
    // char may be signed; without the cast a byte such as 0xC8 could be negative and pass the test
    // for ASCII.
    auto b = static_cast<unsigned char>(ch);
    if (b < 0x80) {
      out += ch;
    } else if (b < 0xC0) {
      // Byte 0xB9 is entry 57 of the table, U+2116 (№).
      appendUtf8(&out, kCp1251High[b - 0x80]);
    } else {
      // Byte 0xC8 gives 0x0410 + 8 = U+0418 (И).
      appendUtf8(&out, static_cast<char32_t>(0x0410 + (b - 0xC0)));
    }
  }
  return out;
}

std::string utf16ToUtf8(std::string_view bytes, bool bigEndian) {
  std::string out;
  out.reserve(bytes.size());
  // Reads bytes i and i + 1, so callers check first that both exist.
  auto unit = [&](size_t i) {
    auto a = static_cast<unsigned char>(bytes[i]);
    auto b = static_cast<unsigned char>(bytes[i + 1]);
    return static_cast<char32_t>(bigEndian ? (a << 8 | b) : (b << 8 | a));
  };
  size_t i = 0;
  for (; i + 1 < bytes.size(); i += 2) {
    char32_t u = unit(i);
    if (u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size()) {
      char32_t low = unit(i + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600. The extra step of 2
        // and the loop's own step then pass all four bytes.
        appendUtf8(&out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
        i += 2;
        continue;
      }
    }
    // Only the unpaired unit is replaced; the unit after it is read afresh on the next turn, so a
    // good character there is kept.
    appendUtf8(&out, u >= 0xD800 && u <= 0xDFFF ? 0xFFFD : u);
  }
  if (i < bytes.size()) appendUtf8(&out, 0xFFFD);
  return out;
}

// The marks are tested before validity, because the bytes FF and FE never occur in valid UTF-8 and
// a UTF-16 file would otherwise be taken for Windows-1251. Plain ASCII passes as UTF-8, which is
// the same text in both encodings.
std::string sheetTextUtf8(std::string_view bytes) {
  if (startsWith(bytes, "\xEF\xBB\xBF"))
    bytes.remove_prefix(3);
  else if (startsWith(bytes, "\xFF\xFE"))
    return utf16ToUtf8(bytes.substr(2), false);
  else if (startsWith(bytes, "\xFE\xFF"))
    return utf16ToUtf8(bytes.substr(2), true);
  else if (!isValidUtf8(bytes))
    return cp1251ToUtf8(bytes);
  return std::string(bytes);
}

}  // namespace kr
