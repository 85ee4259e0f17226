/*
 * Keeps a list of JSON records as text and reads single keys by scanning that text, without
 * parsing the whole record. A slot finds its bytes either in its own string or, by offset and
 * length, in the shared buffer base_, and encoded() hides which. Changes give a slot its own
 * encoding and mark the list stale; join() then writes everything into a new buffer and turns the
 * slots back into slices. load() walks a file's elements and keeps the text itself as the buffer
 * when its bytes already have the joined form.
 */
#include "core/client_list.h"

#include <algorithm>
#include <optional>

#include "core/client_merge.h"
#include "core/json_fields.h"
#include "core/json_parse.h"
#include "core/large_buffer.h"
#include "core/written_form.h"

namespace kr {

namespace {

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The end of the JSON string that opens at `at` (just past its closing quote), or npos.
size_t skipString(std::string_view s, size_t at) {
  // A backslash takes the next byte with it, so an escaped quote does not end the string, and an
  // escaped backslash does not hide the closing quote.
  for (size_t i = at + 1; i < s.size(); i++) {
    if (s[i] == '\\') {
      i++;
    } else if (s[i] == '"') {
      return i + 1;
    }
  }
  return std::string_view::npos;
}

}  // namespace

// Counts open brackets without checking that their kinds match. A bare number or word runs to a
// comma or closing bracket at depth 0, or to the end of the text, taking spaces along: from 0 in
// "12 , 3" the answer is 3, the comma.
size_t valueEnd(std::string_view s, size_t at) {
  if (at >= s.size()) return std::string_view::npos;
  if (s[at] == '"') return skipString(s, at);
  int depth = 0;
  for (size_t i = at; i < s.size(); i++) {
    char c = s[i];
    if (c == '"') {
      i = skipString(s, i);
      if (i == std::string_view::npos) return i;
      // Steps back onto the closing quote, since the loop adds one.
      i--;
    } else if (c == '{' || c == '[') {
      depth++;
    } else if (c == '}' || c == ']') {
      if (depth == 0) return i;
      if (--depth == 0) return i + 1;
    } else if (c == ',' && depth == 0) {
      return i;
    }
  }
  return depth == 0 ? s.size() : std::string_view::npos;
}

namespace {

// Calls each(name, raw value) for the top-level keys of a compact encoding of an object (our
// own encodings have no spaces), in order, until it answers false.
template <typename Each>
void forEachField(std::string_view object, const Each& each) {
  // In {"id":"c1"} the key opens at 1, keyEnd is 5 (the colon), the value runs from 6 up to 10,
  // and the next step lands on 11, the size, which ends the walk. An empty object has its closing
  // brace at 1, so nothing is called.
  size_t i = 1;
  while (i < object.size() && object[i] == '"') {
    size_t keyEnd = skipString(object, i);
    if (keyEnd == std::string_view::npos || keyEnd >= object.size() || object[keyEnd] != ':') {
      return;
    }
    size_t end = valueEnd(object, keyEnd + 1);
    if (end == std::string_view::npos) return;
    if (!each(object.substr(i + 1, keyEnd - i - 2), object.substr(keyEnd + 1, end - keyEnd - 1))) {
      return;
    }
    i = end + 1;  // past the comma
  }
}

// The raw value of a top-level key, or nothing.
std::optional<std::string_view> rawField(std::string_view object, std::string_view key) {
  // The view points into `object` and lasts no longer than that text.
  std::optional<std::string_view> found;
  forEachField(object, [&](std::string_view name, std::string_view raw) {
    if (name == key) found = raw;
    return !found;
  });
  return found;
}

json fieldIn(std::string_view encoded, std::string_view key) {
  std::optional<std::string_view> raw = rawField(encoded, key);
  return raw ? parseJSON(*raw) : json();
}

// The text of a raw JSON value; "" when it is not a string.
std::string textOf(std::string_view raw) {
  if (raw.size() < 2 || raw.front() != '"') return "";
  // Most texts have nothing escaped: taken as they stand.
  if (raw.find('\\') == std::string_view::npos) return std::string(raw.substr(1, raw.size() - 2));
  json v = parseJSON(raw);
  return v.is_string() ? v.get<std::string>() : "";
}

std::string textIn(std::string_view encoded, std::string_view key) {
  std::optional<std::string_view> raw = rawField(encoded, key);
  return raw ? textOf(*raw) : "";
}

}  // namespace

bool forEachElement(std::string_view text, const std::function<size_t(size_t at)>& each) {
  size_t i = 0, n = text.size();
  auto skipSpace = [&] {
    while (i < n && isSpace(text[i])) i++;
  };
  skipSpace();
  if (i == n || text[i] != '[') return false;
  i++;
  skipSpace();
  if (i < n && text[i] == ']') {
    i++;
    skipSpace();
    return i == n;
  }
  while (i < n) {
    size_t end = each(i);
    // The walk must move forward: after the comma in "[1,]" valueEnd answers the bracket's own
    // position, and the text is refused here.
    if (end == std::string_view::npos || end <= i || end > n) return false;
    i = end;
    skipSpace();
    if (i == n) return false;
    if (text[i] == ']') {
      i++;
      skipSpace();
      return i == n;
    }
    if (text[i] != ',') return false;
    i++;
    skipSpace();
  }
  return false;
}

// The id and version are copied out so that id() and ver() need no parsing; a record that enters
// as a tree comes through here, which keeps both in step with its encoding.
ClientList::Slot ClientList::slotFor(const json& client) {
  Slot s;
  s.id = textAt(client, "id");
  s.ver = clientVer(client);
  s.encoding = dumpJSON(client);
  s.own = true;
  return s;
}

json ClientList::operator[](size_t i) const {
  return parseJSON(encoded(i));
}

json ClientList::field(size_t i, std::string_view key) const {
  return fieldIn(encoded(i), key);
}

std::string ClientList::text(size_t i, std::string_view key) const {
  return textIn(encoded(i), key);
}

json ClientList::pick(size_t i, std::span<const std::string_view> keys) const {
  // Listed keys the record lacks are left out of the result, not set to null.
  json out = json::object();
  forEachField(encoded(i), [&](std::string_view name, std::string_view raw) {
    if (std::find(keys.begin(), keys.end(), name) != keys.end()) {
      out[std::string(name)] = parseJSON(raw);
    }
    return true;
  });
  return out;
}

// The view points into the slot or base_, so it must not be kept across a change to the list or a
// join.
std::string_view ClientList::encoded(size_t i) const {
  const Slot& s = slots_[i];
  if (s.own) return s.encoding;
  return std::string_view(*base_).substr(s.offset, s.length);
}

void ClientList::append(const json& client) {
  slots_.push_back(slotFor(client));
  stale_ = true;
}

void ClientList::replace(size_t i, const json& client) {
  slots_[i] = slotFor(client);
  stale_ = true;
}

void ClientList::erase(size_t i) {
  // The erased bytes stay in base_ until the next join, so the other slots' offsets remain right.
  slots_.erase(slots_.begin() + static_cast<std::ptrdiff_t>(i));
  stale_ = true;
}

void ClientList::assign(const std::vector<json>& list) {
  slots_.clear();
  slots_.reserve(list.size());
  for (const json& c : list) slots_.push_back(slotFor(c));
  stale_ = true;
  join();
}

bool ClientList::load(std::string text) {
  // Built aside, so a text refused halfway leaves the list as it was.
  std::vector<Slot> slots;
  bool canonical = true;
  size_t expected = 1;  // where the next element starts in a file of the canonical form
  bool ok = forEachElement(text, [&](size_t at) {
    Slot s;
    std::string_view element;
    // A record this program wrote is only scanned; any other is parsed and written anew.
    bool written = false;
    if (std::optional<WrittenRecord> r = writtenRecordAt(text, at)) {
      written = true;
      element = std::string_view(text).substr(at, r->end - at);
      s.id = textOf(r->id);
      if (!r->ver.empty()) {
        json ver = parseJSON(r->ver);
        if (ver.is_number_integer()) s.ver = ver.get<int64_t>();
      }
    } else {
      size_t end = valueEnd(text, at);
      if (end == std::string_view::npos) return end;
      while (end > at && isSpace(text[end - 1])) end--;
      element = std::string_view(text).substr(at, end - at);
      json c = parseJSON(element);
      if (!c.is_object()) return std::string_view::npos;
      s = slotFor(c);
      // When the bytes equal our own encoding, a slice of the file can stand for the record.
      written = s.encoding == element;
    }
    if (written) {
      s.offset = at;
      s.length = element.size();
      s.encoding.clear();
      s.encoding.shrink_to_fit();
      s.own = false;
    }
    if (canonical && written && at == expected) {
      expected = at + element.size() + 1;
    } else {
      canonical = false;
    }
    slots.push_back(std::move(s));
    return at + element.size();
  });
  if (!ok) return false;
  // After the last element `expected` has counted the closing bracket too: for two written records
  // in "[{},{}]" it goes 1, 4, 7, the size. An empty list leaves it at 1, hence the minimum of 2.
  // A trailing newline makes the size differ, and the list is joined anew.
  canonical = canonical && text.size() == std::max<size_t>(expected, 2) && text.back() == ']';
  slots_ = std::move(slots);
  stale_ = true;
  if (canonical) {
    // Slots hold offsets, not views, so they stay right when the text is moved.
    base_ = std::make_shared<const std::string>(std::move(text));
    stale_ = false;
  } else {
    // Records read from their own slices would point into a text that is not the list's form.
    for (Slot& s : slots_) {
      if (s.own) continue;
      // encoded() would look for this slice in base_, which still holds the previous list, so it
      // is copied before the text is released.
      s.encoding = std::string(std::string_view(text).substr(s.offset, s.length));
      s.own = true;
    }
    text.clear();
    text.shrink_to_fit();
    join();
  }
  return true;
}

std::shared_ptr<const std::string> ClientList::join() {
  if (!stale_) return base_;
  stale_ = false;
  // Two brackets and a comma per record, one more than is used: records of 10 and 20 bytes reserve
  // 34 and fill 33.
  size_t size = 2;
  for (size_t i = 0; i < slots_.size(); i++) size += encoded(i).size() + 1;
  std::string out;
  reserveLarge(out, size);
  out.push_back('[');
  // Collected aside, because encoded() needs the old offsets for as long as base_ is the old
  // buffer.
  std::vector<size_t> offsets(slots_.size());
  for (size_t i = 0; i < slots_.size(); i++) {
    if (i) out.push_back(',');
    offsets[i] = out.size();
    out += encoded(i);
  }
  out.push_back(']');
  // A new buffer, not an edit of the old one: whoever holds an earlier join() result keeps it
  // unchanged.
  base_ = std::make_shared<const std::string>(std::move(out));
  for (size_t i = 0; i < slots_.size(); i++) {
    Slot& s = slots_[i];
    // The length has to be taken before the encoding is cleared below.
    s.length = s.own ? s.encoding.size() : s.length;
    s.offset = offsets[i];
    if (s.own) {
      s.encoding.clear();
      s.encoding.shrink_to_fit();
      s.own = false;
    }
  }
  return base_;
}

}  // namespace kr
