// The whole-list replies of GET /api/clients, kept for the store's revision: the body is sent
// from the store's own encoding of the list without a copy, and its gzip form is made once per
// revision, outside the store lock, however many pages reload the list together.
#pragma once

#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <string>

#include "core/store.h"
#include "server/router.h"

namespace kr {

// One reply's bytes: the list between the text before and after it, and the whole reply in
// gzip form, made by the first peer that accepts it while the others wait for it (null inside
// when compressing failed).
struct ListReply {
  std::string before, after;
  std::shared_ptr<const std::string> clients;
  std::shared_future<std::shared_ptr<const std::string>> gzipped;
};

// The replies of one revision, by the text that follows the list (plan figures, "full").
struct ListReplies {
  int64_t rev = -1;
  std::map<std::string, std::shared_ptr<ListReply>> byTail;
};

// Answers with the whole list followed by `after` (the rest of the JSON object and its line
// end); compressed when the peer accepts gzip. May let go of the store lock while compressing.
void replyWholeList(Call& call, const std::string& after) REQUIRES(store().mu);

}  // namespace kr
