// The website-lead connection: the state file, the lead.php request, the mapping of an
// enquiry to an incoming lead, one poll and the poller.
#include "leads/site.h"

#include <chrono>
#include <cstdlib>

#include <fmt/format.h>

#include "core/crypto.h"
#include "core/datadir.h"
#include "core/files.h"
#include "core/http_client.h"
#include "core/json_parse.h"
#include "core/log.h"
#include "core/report_count.h"
#include "core/settings.h"
#include "core/task.h"
#include "core/text.h"
#include "core/tz.h"
#include "leads/lead_text.h"

namespace kr {

SiteSource& siteSource() {
  return InUse<SiteSource>::current();
}

bool waitSiteReport(uint64_t seen, std::chrono::milliseconds limit) {
  MutexLock lock(siteSource().mu);
  return siteSource().reports.waitPast(siteSource().mu, seen, limit);
}

namespace {

int64_t nowSec() {
  return nowMs() / 1000;
}

// A member that must be a text when present (null counts as absent).
bool readText(const json& obj, const char* key, std::string* out) {
  auto it = obj.find(key);
  // Absent or null leaves *out untouched, so the member keeps the value it had.
  if (it == obj.end() || it->is_null()) return true;
  if (!it->is_string()) return false;
  *out = it->get<std::string>();
  return true;
}

// A single member of the wrong type refuses the lead, and readSiteReply then refuses the whole
// reply, so no lead is taken in with a part silently missing.
bool readLead(const json& j, SiteLead* l) {
  if (!j.is_object()) return false;
  auto n = j.find("n");
  if (n != j.end() && !n->is_null()) {
    if (!n->is_number_integer()) return false;
    l->n = n->get<int64_t>();
  }
  return readText(j, "time", &l->time) && readText(j, "name", &l->name) &&
         readText(j, "phone", &l->phone) && readText(j, "dest", &l->dest) &&
         readText(j, "when", &l->when) && readText(j, "people", &l->people) &&
         readText(j, "comment", &l->comment) && readText(j, "page", &l->page) &&
         readText(j, "lang", &l->lang) && readText(j, "utm_source", &l->utmSource) &&
         readText(j, "utm_campaign", &l->utmCampaign) && readText(j, "utm_content", &l->utmContent);
}

}  // namespace

// False means the body is not a reply in the expected form, and *r may then be partly filled. True
// without a list of leads is possible too; fetchSiteOnce decides what that means.
bool readSiteReply(std::string_view body, SiteReply* r) {
  json j = parseJSON(body);
  if (!j.is_object() || !readText(j, "app", &r->app) || !readText(j, "error", &r->error)) {
    return false;
  }
  // The wrong key is recognised by this exact text, so it must stay equal to what the script
  // sends.
  r->wrongKey = r->error == "Неверный ключ";
  auto ready = j.find("ready");
  if (ready != j.end() && !ready->is_null() && !ready->is_boolean()) return false;
  auto leads = j.find("leads");
  if (leads == j.end() || leads->is_null()) return true;
  if (!leads->is_array()) return false;
  // Set for an empty array as well: "no new leads" must differ from "no list given", which makes
  // fetchSite ask again.
  r->hasLeads = true;
  for (const json& item : *leads) {
    SiteLead l;
    if (!readLead(item, &l)) return false;
    r->leads.push_back(std::move(l));
  }
  return true;
}

std::string encodeSite(const SiteState& s) {
  ojson j = ojson::object();
  if (!s.url.empty()) j["url"] = s.url;
  if (!s.key.empty()) j["key"] = s.key;
  if (s.last != 0) j["last"] = s.last;
  return j.dump(1, ' ', false, json::error_handler_t::replace);
}

void loadSite() {
  MutexLock lock(siteSource().mu);
  std::string text;
  if (readFile(dataPath(kSiteFile), &text)) {
    json j = parseJSON(text);
    if (j.is_object()) {
      SiteState s;
      auto last = j.find("last");
      // The file is taken whole or not at all: one member of the wrong type leaves the state in
      // memory as it was.
      if (readText(j, "url", &s.url) && readText(j, "key", &s.key) &&
          (last == j.end() || last->is_number_integer())) {
        if (last != j.end()) s.last = last->get<int64_t>();
        siteSource().state = s;
      }
    }
  }
  // Runs also when the file is missing or was refused. The new key is written at once so that the
  // next start reads the same one, which lead.php has to match.
  if (siteSource().state.key.empty()) {
    siteSource().state.key = "kr_" + randHex(16);
    saveSite();
  }
}

void saveSite() {
  // Owner-only: the key lets anyone read the agency's enquiries from lead.php.
  logIfFailed(writeAtomic(dataPath(kSiteFile), encodeSite(siteSource().state), 0600), "сайт");
}

SiteFetch fetchSiteOnce(const std::string& url, const std::string& key, int64_t since,
                        KeyInAddress keyInAddress) {
  HttpRequest req;
  // The changing "_" value makes the address differ from one second to the next, so a cache on the
  // way does not answer with an old reply.
  req.url = fmt::format("{}?since={}&_={}", url, since, nowSec());
  if (keyInAddress == KeyInAddress::yes) req.url += "&key=" + queryEscape(key);
  req.headers = {{"X-Key", key}};
  req.timeoutSec = 20;
  req.followRedirects = true;
  HttpReply reply = httpDo(req);
  SiteFetch out;
  if (!reply.error.empty()) {
    out.error = "сайт не отвечает: " + reply.error;
    return out;
  }
  SiteReply r;
  // JSON with neither "app" nor "error", such as {}, comes from something other than the script
  // and is reported like an unreadable page.
  if (!readSiteReply(reply.body, &r) || (r.app.empty() && r.error.empty())) {
    out.error = fmt::format("по этому адресу нет lead.php (код {}). Проверьте адрес", reply.status);
    return out;
  }
  // The order counts: an error in the reply wins over any leads sent with it.
  if (r.wrongKey) {
    out.error =
        "Ключ в lead.php не совпадает с ключом в CRM — вставьте ключ из CRM в lead.php заново";
  } else if (!r.error.empty()) {
    out.error = r.error;
  } else if (r.hasLeads) {
    out.leads = std::move(r.leads);
  } else if (keyInAddress == KeyInAddress::no) {
    // A proper reply with neither an error nor a list. The first time it asks for a second try;
    // with the key already in the address it becomes the error below, so there is no third
    // request.
    out.askWithKey = true;
  } else {
    out.error = "lead.php не принимает ключ — проверьте, что файл загружен полностью";
  }
  return out;
}

// At most two requests, each with its own 20-second limit. The key goes into the address only when
// the header alone brought no list.
SiteFetch fetchSite(const std::string& url, const std::string& key, int64_t since) {
  SiteFetch first = fetchSiteOnce(url, key, since, KeyInAddress::no);
  if (!first.askWithKey) return first;
  return fetchSiteOnce(url, key, since, KeyInAddress::yes);
}

IncomingLead siteToIncoming(const SiteLead& l) {
  IncomingLead in;
  // The source is found by substring in lower case and the first match wins, so
  // "Instagram_Stories" is Instagram. Text that matches nothing, also an empty one, counts as the
  // site.
  std::string from = toLower(l.utmSource);
  auto has = [&](const char* s) { return from.find(s) != std::string::npos; };
  if (has("ig") || has("insta")) {
    in.source = "Instagram";
  } else if (has("fb") || has("facebook")) {
    in.source = "Facebook";
  } else if (has("tg") || has("telegram")) {
    in.source = "Telegram";
  } else {
    in.source = "Сайт";
  }
  auto wish = [&](const char* label, const std::string& value) {
    // Blank answers are left out; others are kept as sent, with their outer spaces.
    if (!trimSpace(value).empty()) in.wish.push_back(std::string(label) + ": " + value);
  };
  wish("Куда", l.dest);
  wish("Когда", l.when);
  wish("Сколько человек", l.people);
  wish("Комментарий", l.comment);
  if (l.lang == "uz") in.wish.push_back("Язык: узбекский");
  // A lead from Telegram gets "#telegram" and "#сайт"; one from the site itself gets "#сайт" only
  // once.
  if (in.source != "Сайт") in.tags.push_back("#" + toLower(in.source));
  in.tags.push_back("#сайт");
  // The first of campaign, destination and page that leaves any word characters gives the tag.
  std::string tag = toTag(l.utmCampaign);
  if (tag.empty()) tag = toTag(l.dest);
  if (tag.empty()) tag = toTag(l.page);
  if (!tag.empty()) in.tags.push_back(tag);
  in.created = parseMetaTime(l.time);
  // Time and number together make the id: 2025-03-01T05:15:00Z with n 7 gives "site:1740806100:7".
  // The same enquiry sent again has the same id and is dropped by addIncoming.
  in.leadId = fmt::format("site:{}:{}", in.created, l.n);
  in.name = l.name;
  in.phone = l.phone;
  in.campaign = l.utmCampaign;
  in.adName = l.utmContent;
  in.formName = "Сайт: " + l.page;
  // Unlike Meta's leads, these are announced whatever their age, also on the first poll.
  in.fresh = true;
  return in;
}

// Copies the connection under the lock, asks the site with the lock free, then stores the outcome
// under it again.
SyncResult syncSite() {
  std::string url, key;
  int64_t last = 0;
  {
    MutexLock lock(siteSource().mu);
    url = siteSource().state.url;
    key = siteSource().state.key;
    last = siteSource().state.last;
  }
  if (url.empty()) return {0, "сайт не подключён"};
  SiteFetch f = fetchSite(url, key, last);
  {
    MutexLock lock(siteSource().mu);
    siteSource().status["checked"] = nowSec();
    // On an error the last number stays, so the next poll asks for the same enquiries again.
    if (!f.error.empty()) {
      siteSource().status["error"] = f.error;
      siteSource().reports.note();
      return {0, f.error};
    }
    siteSource().status.erase("error");
  }
  std::vector<IncomingLead> in;
  // Starting from last keeps the number from falling, and the reply need not be in order: last 5
  // with enquiries 8 and 7 gives 8.
  int64_t highest = last;
  for (const SiteLead& l : f.leads) {
    in.push_back(siteToIncoming(l));
    highest = std::max(highest, l.n);
  }
  // The leads are added before the number is saved. If the program ends in between, they come
  // again and are dropped by id; the other order would lose them.
  int added = addIncoming(in);
  MutexLock lock(siteSource().mu);
  // A poll that brings nothing new does not write the file.
  if (highest != last) {
    siteSource().state.last = highest;
    saveSite();
  }
  // This is the highest enquiry number seen, not a count of clients added.
  siteSource().status["total"] = highest;
  if (added > 0) siteSource().status["lastAdded"] = added;
  siteSource().reports.note();
  return {added, ""};
}

namespace {

void siteLoop(TaskRun& run) EXCLUDES(siteSource().mu) {
  // The first poll runs at once, and the two minutes are counted from the end of each poll.
  do syncSite();  // its errors are shown in the status
  while (run.sleepFor(std::chrono::seconds(120)));
}

}  // namespace

void startSite() {
  // Must run before the lock below, since loadSite takes mu itself. It also makes the key when no
  // address is set yet, so the key exists before the site is connected.
  loadSite();
  MutexLock lock(siteSource().mu);
  if (siteSource().state.url.empty()) return siteSource().poller.requestStop();
  siteSource().poller.start(siteLoop);
}

void stopSite() {
  MutexLock lock(siteSource().mu);
  siteSource().poller.requestStop();
}

void joinSite() {
  // stopSite has released mu when it returns. The wait below must run without it, because a poll
  // in progress needs mu to finish.
  stopSite();
  siteSource().poller.stop();
}

std::string siteDomain() {
  return settings().siteDomain;
}

}  // namespace kr
