/*
 * Scans a JSON text once, without building a tree, to tell whether it is in dumpJSON's form, and
 * notes the raw "id" and "ver" on the way. FormCheck descends recursively: each reading function
 * starts at i_ and on success leaves i_ just past what it read. On failure the position no longer
 * matters, because false passes straight up and ends the scan.
 */
#include "core/written_form.h"

#include <cstddef>

#include "core/json_parse.h"

namespace kr {

namespace {

class FormCheck {
 public:
  FormCheck(std::string_view s, size_t at) : s_(s), i_(at) {}

  std::optional<WrittenRecord> record() {
    // The outermost object is level 1, and each container inside adds one.
    if (!at('{') || !object(1)) return std::nullopt;
    found_.end = i_;
    return found_;
  }

 private:
  // False at the end of the text, so a text cut short fails without reading past it.
  bool at(char c) const { return i_ < s_.size() && s_[i_] == c; }

  bool value(int depth) {
    if (i_ >= s_.size()) return false;
    switch (s_[i_]) {
      case '{':
        return object(depth + 1);
      case '[':
        return array(depth + 1);
      case '"':
        return string(nullptr);
      case 't':
        return literal("true");
      case 'f':
        return literal("false");
      case 'n':
        return literal("null");
      default:
        return integer();
    }
  }

  bool object(int depth) {
    if (depth > kMaxJSONDepth) return false;
    i_++;
    if (at('}')) {
      i_++;
      return true;
    }
    std::string_view previous;
    // `previous` starts empty, so without `first` an empty first key would fail the ascending
    // check.
    for (bool first = true;; first = false) {
      std::string_view key;
      if (!at('"') || !string(&key)) return false;
      // Strictly ascending: the order of the written form, and no key twice.
      if (!first && !(previous < key)) return false;
      previous = key;
      if (!at(':')) return false;
      i_++;
      size_t start = i_;
      if (!value(depth)) return false;
      // Only the record's own keys count, not an "id" deeper down. The view is the raw JSON, so a
      // string keeps its quotes.
      if (depth == 1 && key == "id") found_.id = s_.substr(start, i_ - start);
      if (depth == 1 && key == "ver") found_.ver = s_.substr(start, i_ - start);
      if (at('}')) {
        i_++;
        return true;
      }
      if (!at(',')) return false;
      // Another key must follow: in {"a":1,} the next round finds no quote and fails.
      i_++;
    }
  }

  bool array(int depth) {
    if (depth > kMaxJSONDepth) return false;
    i_++;
    if (at(']')) {
      i_++;
      return true;
    }
    while (true) {
      if (!value(depth)) return false;
      if (at(']')) {
        i_++;
        return true;
      }
      if (!at(',')) return false;
      i_++;
    }
  }

  // A string from its opening quote; a key (`raw` given) must hold no escape.
  bool string(std::string_view* raw) {
    size_t start = ++i_;
    while (i_ < s_.size()) {
      auto c = static_cast<unsigned char>(s_[i_]);
      if (c == '"') {
        // Without escapes the raw bytes are the key itself, so comparing them gives the true key
        // order.
        if (raw) *raw = s_.substr(start, i_ - start);
        i_++;
        return true;
      }
      if (c < 0x20) return false;
      if (c == '\\') {
        if (raw || !escape()) return false;
      } else if (c < 0x80) {
        i_++;
      } else if (!utf8()) {
        return false;
      }
    }
    return false;
  }

  // The escapes dumpJSON writes: the short ones, and \u00xx (lowercase) for the other control
  // characters.
  bool escape() {
    if (i_ + 1 >= s_.size()) return false;
    char e = s_[i_ + 1];
    if (e == '"' || e == '\\' || e == 'b' || e == 'f' || e == 'n' || e == 'r' || e == 't') {
      i_ += 2;
      return true;
    }
    if (e != 'u' || i_ + 6 > s_.size() || s_[i_ + 2] != '0' || s_[i_ + 3] != '0') return false;
    int high = lowerHex(s_[i_ + 4]), low = lowerHex(s_[i_ + 5]);
    if (high < 0 || low < 0) return false;
    int code = high * 16 + low;
    bool shortForm = code == 0x08 || code == 0x09 || code == 0x0A || code == 0x0C || code == 0x0D;
    if (code >= 0x20 || shortForm) return false;
    i_ += 6;
    return true;
  }

  static int lowerHex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  }

  // One well-formed UTF-8 sequence of two to four bytes (no overlong form, no surrogate, at
  // most U+10FFFF), as the parser demands.
  bool utf8() {
    auto byte = [&](size_t k) { return static_cast<unsigned char>(s_[i_ + k]); };
    unsigned char b0 = byte(0);
    // C0 and C1 could only start overlong forms, and F5 and above would exceed U+10FFFF, so they
    // get 0.
    size_t n = b0 >= 0xC2 && b0 <= 0xDF   ? 2
               : b0 >= 0xE0 && b0 <= 0xEF ? 3
               : b0 >= 0xF0 && b0 <= 0xF4 ? 4
                                          : 0;
    // The length is checked before byte(k) reads the bytes that follow.
    if (n == 0 || i_ + n > s_.size()) return false;
    for (size_t k = 1; k < n; k++) {
      if ((byte(k) & 0xC0) != 0x80) return false;
    }
    unsigned char b1 = byte(1);
    // The second byte decides the rest: ED A0 80 would be the surrogate U+D800, E0 below A0 and F0
    // below 90 are overlong, and F4 above 8F passes U+10FFFF.
    if ((b0 == 0xE0 && b1 < 0xA0) || (b0 == 0xED && b1 > 0x9F) || (b0 == 0xF0 && b1 < 0x90) ||
        (b0 == 0xF4 && b1 > 0x8F)) {
      return false;
    }
    i_ += n;
    return true;
  }

  // A whole number as dumpJSON writes it; a fraction, an exponent or "-0" is left to the parse.
  bool integer() {
    size_t start = i_;
    if (at('-')) i_++;
    size_t digits = i_;
    while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') i_++;
    size_t count = i_ - digits;
    // Any number of 18 digits fits a signed 64-bit integer; some of 19 digits do not.
    if (count == 0 || count > 18) return false;
    // Refuses 01 and -0. For 1.5 the scan stops after the 1, and the caller fails on the point,
    // which is neither a comma nor a closing bracket.
    if (s_[digits] == '0' && (count > 1 || digits > start)) return false;
    return true;
  }

  bool literal(std::string_view word) {
    // substr stops at the end of the text, so a cut "tru" simply compares unequal.
    if (s_.substr(i_, word.size()) != word) return false;
    i_ += word.size();
    return true;
  }

  std::string_view s_;
  size_t i_;
  // Its views point into the scanned text and must not outlive it.
  WrittenRecord found_;
};

}  // namespace

bool inWrittenForm(std::string_view text) {
  std::optional<WrittenRecord> r = writtenRecordAt(text, 0);
  // A record may end early: "{}x" ends at 2 of 3 bytes and is refused.
  return r && r->end == text.size();
}

// What follows the record is not looked at, so a caller can go on from `end`.
std::optional<WrittenRecord> writtenRecordAt(std::string_view text, size_t at) {
  return FormCheck(text, at).record();
}

}  // namespace kr
