// The clients in memory as their compact encodings, each parsed only when it is read: a tree of
// nodes per record would take several times the file. Unchanged records are slices of one shared
// buffer, the list as last joined for a write; a changed record keeps its own encoding until the
// next join.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"

namespace kr {

class ClientList {
 public:
  size_t size() const { return slots_.size(); }
  bool empty() const { return slots_.empty(); }
  // Record i, parsed from its encoding.
  json operator[](size_t i) const;
  json back() const { return (*this)[slots_.size() - 1]; }
  std::string_view encoded(size_t i) const;
  // The record's "id" ("" without a text one) and "ver" (0 without one).
  const std::string& id(size_t i) const { return slots_[i].id; }
  int64_t ver(size_t i) const { return slots_[i].ver; }
  // The value of a top-level key of record i, read without parsing the record: null when the
  // record has no such key. text() is "" for a missing key or a value that is not a string.
  json field(size_t i, std::string_view key) const;
  std::string text(size_t i, std::string_view key) const;
  // Record i with only the listed top-level keys, in one pass: for scans whose rule reads a few
  // keys of every record, where parsing whole records would cost several times as much.
  json pick(size_t i, std::span<const std::string_view> keys) const;
  // Whether record i's encoding holds `fragment`. A fragment such as "\"tgSub\":\"yes\"" can
  // only match a key with that value (a quote inside a string is always escaped), so a scan
  // for it parses just the records that may pass.
  bool holds(size_t i, std::string_view fragment) const {
    return encoded(i).find(fragment) != std::string_view::npos;
  }

  // Iterates over the parsed records (each a value: bind it to a const reference or copy it).
  class Iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = json;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = json;
    Iterator(const ClientList* list, size_t i) : list_(list), i_(i) {}
    json operator*() const { return (*list_)[i_]; }
    Iterator& operator++() {
      ++i_;
      return *this;
    }
    bool operator==(const Iterator& o) const { return i_ == o.i_; }
    bool operator!=(const Iterator& o) const { return i_ != o.i_; }

   private:
    const ClientList* list_;
    size_t i_;
  };
  Iterator begin() const { return {this, 0}; }
  Iterator end() const { return {this, slots_.size()}; }

  // The changes, each taking a whole record (an object) and keeping its encoding.
  void append(const json& client);
  void replace(size_t i, const json& client);
  void erase(size_t i);
  void assign(const std::vector<json>& list);
  // Takes a clients file's text; false (and the list unchanged) when it is not an array of
  // objects. A file in the canonical form becomes the shared buffer itself, with no copy.
  bool load(std::string text);

  // The list in the clients file's form. The records become slices of it, so the buffer is
  // shared by the list and whoever writes or sends it; it never changes. Joined again only
  // after a change.
  std::shared_ptr<const std::string> join();

 private:
  struct Slot {
    std::string id;
    int64_t ver = 0;
    size_t offset = 0, length = 0;  // in base_, unless `own`
    std::string encoding;           // a record changed since the last join
    bool own = false;
  };
  static Slot slotFor(const json& client);

  std::vector<Slot> slots_;
  bool stale_ = false;  // changed since the last join
  std::shared_ptr<const std::string> base_ = std::make_shared<const std::string>("[]");
};

// Walks the elements of the JSON array in `text`, in order: `each(at)` is called where an
// element starts and answers where it ends (npos to stop: the walk then fails). False when
// `text` is not an array.
bool forEachElement(std::string_view text, const std::function<size_t(size_t at)>& each);
// Where the JSON value that starts at text[at] ends (its extent only: nothing else is checked),
// or npos.
size_t valueEnd(std::string_view text, size_t at);

}  // namespace kr
