/*
 * Answers a request for the whole client list from replies cached per store revision and per tail
 * text. replyWholeList fetches or creates the entry under the store lock, compresses it at most
 * once with the lock released, and hands the bytes to sendPieces, which streams them without
 * joining them into one string. Peers without gzip, short replies and failed compression get the
 * plain pieces.
 */
#include "server/list_replies.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "server/gzip.h"

namespace kr {

namespace {

constexpr const char* kJSONType = "application/json; charset=utf-8";
constexpr size_t kPiece = 256 * 1024;

// An entry is built on the first request for its tail, and a new store revision drops all earlier
// ones. The shared pointer keeps a dropped entry alive for a request that is still compressing or
// waiting on it.
std::shared_ptr<ListReply> replyFor(const std::string& after) REQUIRES(store().mu) {
  if (!store().listReplies) store().listReplies = std::make_shared<ListReplies>();
  ListReplies& all = *store().listReplies;
  if (all.rev != store().rev) {
    all.rev = store().rev;
    all.byTail.clear();
  }
  std::shared_ptr<ListReply>& r = all.byTail[after];
  if (!r) {
    r = std::make_shared<ListReply>(
        ListReply{"{\"clients\":", after, store().sharedClientsJSON(), {}});
  }
  return r;
}

// Streams the pieces one after another, a slice at a time.
void sendPieces(Response& res, std::vector<std::shared_ptr<const std::string>> pieces) {
  size_t length = 0;
  for (const auto& p : pieces) length += p->size();
  struct At {
    size_t piece = 0, offset = 0;
  };
  // The stream callback runs after this function has returned, so the position and the pieces live
  // on the heap and are owned by the callback.
  auto at = std::make_shared<At>();
  auto shared =
      std::make_shared<std::vector<std::shared_ptr<const std::string>>>(std::move(pieces));
  res.setStream(length, kJSONType, [shared, at](BodySink& sink) {
    // A loop rather than a single test, so that empty pieces are stepped over too.
    while (at->piece < shared->size() && at->offset == (*shared)[at->piece]->size()) {
      at->piece++;
      at->offset = 0;
    }
    if (at->piece == shared->size()) return false;  // asked for more than was announced
    const std::string& p = *(*shared)[at->piece];
    // A write never crosses into the next piece: 600000 bytes go out as 262144, 262144 and 75712.
    size_t n = std::min(kPiece, p.size() - at->offset);
    const char* data = p.data() + at->offset;
    at->offset += n;
    return sink.write(data, n);
  });
}

}  // namespace

void replyWholeList(Call& call, const std::string& after) {
  std::shared_ptr<ListReply> r = replyFor(after);
  call.res.setHeader("Cache-Control", "no-store");
  size_t length = r->before.size() + r->clients->size() + r->after.size();
  if (length >= kGzipFromBytes && acceptsGzip(call.req.header("Accept-Encoding"))) {
    // Pages reload the list together after a change: one of them compresses it, and the
    // others wait for that instead of each compressing the whole list at once.
    std::shared_future<std::shared_ptr<const std::string>> packing = r->gzipped;
    std::optional<std::promise<std::shared_ptr<const std::string>>> mine;
    // Checked and filled while the store lock is still held, so exactly one request per entry
    // becomes the compressor.
    if (!packing.valid()) {
      mine.emplace();
      packing = r->gzipped = mine->get_future().share();
    }
    std::shared_ptr<const std::string> packed;
    {
      StoreUnlocked unlocked(call);
      if (mine) {
        std::optional<std::string> z = gzipCompress({r->before, *r->clients, r->after});
        // The promise is fulfilled on failure too, with null, or the waiting requests would never
        // wake. The null stays for this revision, so later requests go straight to the plain
        // reply.
        mine->set_value(z ? std::make_shared<const std::string>(std::move(*z)) : nullptr);
      }
      packed = packing.get();
    }
    if (packed) {
      call.res.setHeader("Content-Encoding", "gzip");
      call.res.setHeader("Vary", "Accept-Encoding");
      sendPieces(call.res, {packed});
      return;
    }
  }
  sendPieces(call.res, {std::make_shared<const std::string>(r->before), r->clients,
                        std::make_shared<const std::string>(r->after)});
}

}  // namespace kr
