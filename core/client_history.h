// What the store remembers of its clients' past: recent earlier versions of changed clients,
// so that a save made from an older copy can be merged with a colleague's change, and recent
// deletions, so that a page can ask for only what changed since the revision it holds.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"

namespace kr {

class ClientHistory {
 public:
  // At most this many earlier versions and bytes of them, and this many deletions.
  static constexpr size_t kMaxVersions = 4096;
  static constexpr size_t kMaxVersionBytes = 16 << 20;
  static constexpr size_t kMaxDeletions = 8192;

  // Forgets everything: nothing before revision `from` can be answered as a change list.
  void reset(int64_t from);
  // Client `id` as it was at version `ver`, in its compact encoding.
  void keepVersion(std::string id, int64_t ver, std::string encoded);
  // Client `id` was removed by the change of revision `rev`.
  void noteDeleted(std::string id, int64_t rev);

  // The version `ver` of client `id`, when still kept.
  std::optional<json> version(std::string_view id, int64_t ver) const;
  // Whether every deletion after revision `since` is still known, for a store now at `rev`.
  bool answersSince(int64_t since, int64_t rev) const;
  // The ids removed after revision `since`, oldest first.
  std::vector<std::string> deletedSince(int64_t since) const;

 private:
  struct Version {
    std::string id;
    int64_t ver;
    std::string encoded;
  };
  struct Deletion {
    std::string id;
    int64_t rev;
  };
  std::deque<Version> versions_;
  size_t versionBytes_ = 0;
  std::deque<Deletion> deletions_;
  int64_t from_ = 0;
};

}  // namespace kr
