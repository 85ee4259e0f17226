// The local routes that connect the agency's lead.php, and the public lead endpoint.
#include <chrono>
#include <thread>

#include "core/http_client.h"
#include "core/text.h"
#include "core/tg_text.h"
#include "core/tz.h"
#include "leads/lead_text.h"
#include "leads/site.h"
#include "server/body.h"
#include "server/ext_api.h"
#include "server/leads_api.h"

namespace kr {
namespace {

// In bytes, 16 KiB: far below the router's default of 2 MiB, since a lead is a handful of short
// texts.
constexpr size_t kExtLeadBody = 16384;

// Takes siteSource().mu itself, so a caller must have let go of it first. The reply starts as a
// copy of the stored status, and url, key and connected are written over it; connected says only
// that an address is stored, not that a sync succeeded.
void replySite(Call& call) EXCLUDES(siteSource().mu) {
  loadSite();
  MutexLock lock(siteSource().mu);
  json reply = siteSource().status;
  reply["url"] = siteSource().state.url;
  reply["key"] = siteSource().state.key;
  reply["connected"] = !siteSource().state.url.empty();
  writeJSON(call.res, reply);
}

std::string exampleAddress() {
  return "https://" + siteDomain() + "/lead/lead.php";
}

// The public endpoint's request members; every one must be a text when present.
constexpr const char* kExtLeadMembers[] = {"id",     "name",         "phone",      "dest",
                                           "people", "when",         "msg",        "page",
                                           "source", "utm_campaign", "utm_content"};

// An absent or null member passes, any other non-text fails: {"name": null} is accepted, {"name":
// 5} is not.
bool allTexts(const json& body) {
  for (const char* m : kExtLeadMembers) {
    const json* v = field(body, m);
    if (v && !v->is_null() && !v->is_string()) return false;
  }
  return true;
}

}  // namespace

void handleSiteGet(Call& call) {
  replySite(call);
}

// Works in a fixed order: check the address, try it with a real fetch, store it, restart the
// poller, answer. A failure in the first two steps returns before anything is stored. An empty
// address skips both checks and is stored as it is, after which the reply says connected: false.
void handleSiteSet(Call& call) {
  std::string url = trimSpace(fieldText(bodyObject(call.req), "url"));
  // An address typed without a scheme is taken as https. An empty one stays empty, because it
  // stands for no connection.
  if (!url.empty() && !url.starts_with("http")) url = "https://" + url;
  std::string scheme, host;
  if (!url.empty() && (!urlSchemeHost(url, &scheme, &host) || host.empty())) {
    return jsonError(call.res, 400, "Неверный адрес. Пример: " + exampleAddress());
  }
  loadSite();
  std::string key;
  int64_t last = 0;
  {
    // Copied out so that the mutex is not held during the network fetch below.
    MutexLock lock(siteSource().mu);
    key = siteSource().state.key;
    last = siteSource().state.last;
  }
  if (!url.empty()) {
    // Only a test: the poller takes the leads in.
    SiteFetch test = fetchSite(url, key, last);
    if (!test.error.empty()) return jsonError(call.res, 400, test.error);
  }
  uint64_t seen = 0;
  {
    MutexLock lock(siteSource().mu);
    // Another script numbers its enquiries from the start.
    if (url != siteSource().state.url) siteSource().state.last = 0;
    siteSource().state.url = url;
    // The old status belongs to the previous settings; without this the reply could show it beside
    // the new address.
    siteSource().status = json::object();
    // Read before the poller restarts: a report that arrives before the wait below begins still
    // differs from this count and is not missed.
    seen = siteSource().reports.count();
    saveSite();
  }
  stopSite();
  startSite();
  // The reply shows the new poller's first sync when it is done in time.
  waitSiteReport(seen, std::chrono::milliseconds(500));
  replySite(call);
}

void handleSiteSync(Call& call) {
  SyncResult r = syncSite();
  if (!r.error.empty()) return jsonError(call.res, 400, r.error);
  writeJSON(call.res, json{{"added", r.added}});
}

// Access is checked before the body is parsed, then the shape of the body, then the phone. The
// visitor's answers become labelled lines in in.wish, while contact and campaign data go to fields
// of their own, cut to fixed lengths.
void handleExtLead(Call& call) {
  if (!extOK(call.req)) return jsonError(call.res, 403, "Нет доступа");
  json body = parseBody(call.req, kExtLeadBody);
  if (!body.is_object() || !allTexts(body) || trimSpace(fieldText(body, "id")).empty()) {
    return jsonError(call.res, 400, "Неверные данные");
  }
  std::string phone = trimSpace(fieldText(body, "phone"));
  // Only the digits are counted, so spaces, brackets and dashes do not matter: "(12) 345-67-89"
  // has 9 and just passes. The lead keeps the phone as it was typed.
  size_t digits = onlyDigits(phone).size();
  if (digits < 9 || digits > 15) return jsonError(call.res, 400, "Проверьте номер телефона");
  IncomingLead in;
  // Adds "label: value" for an answer that was given and nothing for a blank one. The limit
  // applies to the value alone, so the label is never cut.
  auto wish = [&](const char* label, const char* member, size_t max) {
    std::string value = trimSpace(fieldText(body, member));
    if (!value.empty()) in.wish.push_back(std::string(label) + ": " + cut(value, max));
  };
  wish("Направление", "dest", 80);
  wish("Сколько человек", "people", 40);
  wish("Когда", "when", 60);
  wish("Сообщение", "msg", 500);
  // dest is used twice, as a line of the wish and as a tag. The site tag below is added even when
  // dest gives none.
  std::string tag = toTag(fieldText(body, "dest"));
  if (!tag.empty()) in.tags.push_back(tag);
  in.tags.push_back("#сайт");
  in.leadId = cut(fieldText(body, "id"), 40);
  in.name = cut(trimSpace(fieldText(body, "name")), 80);
  in.phone = cut(phone, 30);
  in.source = cut(trimSpace(fieldText(body, "source")), 30);
  if (in.source.empty()) in.source = "Сайт";
  in.campaign = cut(fieldText(body, "utm_campaign"), 120);
  in.adName = cut(fieldText(body, "utm_content"), 120);
  in.formName = cut(trimSpace(fieldText(body, "page")), 80);
  if (in.formName.empty()) in.formName = siteDomain();
  // Milliseconds to whole seconds.
  in.created = nowMs() / 1000;
  in.fresh = true;
  // A known id is not an error for the sending script: it delivered what we already have.
  addIncoming(in);
  writeJSON(call.res, json{{"ok", true}});
}

}  // namespace kr
