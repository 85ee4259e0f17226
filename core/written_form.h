// Telling, without building a tree, that a JSON text is already in the form dumpJSON writes, so
// that a clients file written by this program is read at the speed of a scan.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace kr {

// True only when `text` is an object and dumpJSON(parseJSON(text)) == text: compact, keys in
// ascending byte order and free of escapes, strings valid UTF-8 escaped as dumpJSON escapes
// them, whole numbers of up to 18 digits, nesting within kMaxJSONDepth. False says nothing
// either way (a fraction, an escape written another way, a bad text): parse it to know.
bool inWrittenForm(std::string_view text);

// The record (an object) in the written form that starts at text[at], found in one pass: where
// it ends, and the raw values of its top-level "id" and "ver" (empty when it has none).
struct WrittenRecord {
  size_t end = 0;
  std::string_view id, ver;
};
std::optional<WrittenRecord> writtenRecordAt(std::string_view text, size_t at);

}  // namespace kr
