/*
 * Keeps two bounded queues, oldest at the front: encoded earlier versions and deletions. Losing an
 * old version only makes its lookup return nothing, while losing a deletion also raises `from_`,
 * the earliest revision answersSince accepts.
 */
#include "core/client_history.h"

#include "core/json_parse.h"

namespace kr {

void ClientHistory::reset(int64_t from) {
  versions_.clear();
  versionBytes_ = 0;
  deletions_.clear();
  from_ = from;
}

void ClientHistory::keepVersion(std::string id, int64_t ver, std::string encoded) {
  versionBytes_ += encoded.size();
  versions_.push_back({std::move(id), ver, std::move(encoded)});
  // A single version over the byte limit empties the whole queue, itself included.
  while (versions_.size() > kMaxVersions || versionBytes_ > kMaxVersionBytes) {
    versionBytes_ -= versions_.front().encoded.size();
    versions_.pop_front();
  }
}

void ClientHistory::noteDeleted(std::string id, int64_t rev) {
  deletions_.push_back({std::move(id), rev});
  while (deletions_.size() > kMaxDeletions) {
    // A page that last synced before this deletion could miss it: it gets the whole list.
    from_ = std::max(from_, deletions_.front().rev);
    deletions_.pop_front();
  }
}

std::optional<json> ClientHistory::version(std::string_view id, int64_t ver) const {
  // Searches from the newest, so the latest copy wins if an id and version were kept twice.
  for (auto it = versions_.rbegin(); it != versions_.rend(); ++it) {
    if (it->ver == ver && it->id == id) return parseJSON(it->encoded);
  }
  return std::nullopt;
}

bool ClientHistory::answersSince(int64_t since, int64_t rev) const {
  return since >= from_ && since <= rev;
}

std::vector<std::string> ClientHistory::deletedSince(int64_t since) const {
  std::vector<std::string> out;
  for (const Deletion& d : deletions_) {
    // Strictly greater: a page at revision 200 already knows the deletion made by revision 200.
    if (d.rev > since) out.push_back(d.id);
  }
  return out;
}

}  // namespace kr
