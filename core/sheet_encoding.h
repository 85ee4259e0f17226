// The encodings a CSV file comes in: UTF-8 (with or without a byte-order mark), Windows-1251
// (what Excel in a Russian locale saves as plain "CSV"), UTF-16 (its "Unicode text").
#pragma once

#include <string>
#include <string_view>

namespace kr {

// The text as UTF-8: a UTF-8 or UTF-16 byte-order mark decides the encoding; text without
// one is UTF-8 when it is valid UTF-8 and Windows-1251 otherwise.
std::string sheetTextUtf8(std::string_view bytes);

std::string cp1251ToUtf8(std::string_view bytes);
// An unpaired surrogate and a lone last byte become U+FFFD.
std::string utf16ToUtf8(std::string_view bytes, bool bigEndian);

}  // namespace kr
