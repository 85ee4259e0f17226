// The local routes of the Meta connection. The app id, app secret and user tokens the head
// enters are used for the connect step only and kept nowhere; only the chosen page's token is.
#include "leads/meta.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "core/datadir.h"
#include "core/files.h"
#include "core/json_fields.h"
#include "core/text.h"
#include "server/body.h"
#include "server/leads_api.h"

namespace kr {
namespace {

// Builds the reply the page shows: the stored status with the connection's own fields written over
// it. Of the page token it tells only whether there is one.
json metaReply() REQUIRES(metaSource().mu) {
  json reply = metaSource().status;
  reply["connected"] = !metaSource().state.pageToken.empty();
  reply["page"] = metaSource().state.pageName;
  // Candidates exist only between connecting and choosing a page, so "pages" is absent otherwise.
  // Their access tokens are left out; handleMetaPage looks them up again by id.
  if (!metaSource().candidatePages.empty()) {
    json pages = json::array();
    for (const FbPage& p : metaSource().candidatePages) {
      pages.push_back({{"id", p.id}, {"name", p.name}});
    }
    reply["pages"] = pages;
  }
  return reply;
}

// Takes the mutex itself, so a handler must have released it before calling this.
void replyMeta(Call& call) EXCLUDES(metaSource().mu) {
  MutexLock lock(metaSource().mu);
  writeJSON(call.res, metaReply());
}

}  // namespace

void handleMetaGet(Call& call) {
  replyMeta(call);
}

// First step of connecting: trades the user token for another through Meta's token exchange, then
// lists the pages that token can manage. Nothing is saved to disk yet; the pages wait in memory
// for handleMetaPage.
void handleMetaConnect(Call& call) {
  json body = bodyObject(call.req);
  std::string appId = trimSpace(fieldText(body, "appId"));
  std::string appSecret = trimSpace(fieldText(body, "appSecret"));
  std::string userToken = trimSpace(fieldText(body, "userToken"));
  if (appId.empty() || appSecret.empty() || userToken.empty()) {
    return jsonError(call.res, 400, "Заполните все три поля");
  }
  json exchanged;
  std::string err = graphGet("/oauth/access_token",
                             {{"grant_type", "fb_exchange_token"},
                              {"client_id", appId},
                              {"client_secret", appSecret},
                              {"fb_exchange_token", userToken}},
                             &exchanged);
  if (!err.empty()) return jsonError(call.res, 400, "Meta не приняла данные: " + err);
  std::string diagnostic;
  std::vector<FbPage> pages = findPages(textAt(exchanged, "access_token"), &diagnostic);
  if (pages.empty()) return jsonError(call.res, 400, diagnostic);
  std::stable_sort(pages.begin(), pages.end(),
                   [](const FbPage& a, const FbPage& b) { return a.name < b.name; });
  // Locked only now, so the requests to Meta above do not hold up other users of the source.
  MutexLock lock(metaSource().mu);
  metaSource().candidatePages = std::move(pages);
  writeJSON(call.res, metaReply());
}

// Second step: turns one of the candidates into the connected page, saves it and restarts the
// poller. An id that is not among the candidates leaves everything as it was.
void handleMetaPage(Call& call) {
  std::string pageId = fieldText(bodyObject(call.req), "pageId");
  uint64_t seen = 0;
  {
    MutexLock lock(metaSource().mu);
    const FbPage* chosen = nullptr;
    for (const FbPage& p : metaSource().candidatePages) {
      if (p.id == pageId) chosen = &p;
    }
    if (!chosen) return jsonError(call.res, 400, "Страница не найдена — подключите заново");
    // Another page has other forms: every form starts with a first sync.
    if (chosen->id != metaSource().state.pageId) metaSource().state.since.clear();
    // The pointer leads into candidatePages, so the fields are copied out before that list is
    // cleared.
    metaSource().state.pageId = chosen->id;
    metaSource().state.pageName = chosen->name;
    metaSource().state.pageToken = chosen->accessToken;
    metaSource().candidatePages.clear();
    metaSource().status = json::object();
    // Taken before the restart, so that a report from the new poller counts as newer than this
    // number even if it arrives before the wait begins.
    seen = metaSource().reports.count();
    saveMeta();
  }
  stopLeads();
  startLeads();
  // The reply shows the new poller's first sync when it is done in time.
  waitMetaReport(seen, std::chrono::milliseconds(300));
  replyMeta(call);
}

void handleMetaSync(Call& call) {
  SyncResult r = syncLeads();
  if (!r.error.empty()) return jsonError(call.res, 400, r.error);
  writeJSON(call.res, json{{"added", r.added}});
}

// Disconnects: the poller is stopped first, then the state in memory is reset and the saved file
// removed.
void handleMetaOff(Call& call) {
  stopLeads();
  {
    MutexLock lock(metaSource().mu);
    metaSource().state = MetaState{};
    metaSource().status = json::object();
    metaSource().candidatePages.clear();
    std::error_code ec;
    // The overload with an error code does not throw, and a file that is already gone is no error.
    std::filesystem::remove(fsPath(dataPath(kMetaFile)), ec);
  }
  call.res.status = 204;
}

}  // namespace kr
