// The Meta state file, the status, the sync of all lead forms and the poller.
#include "leads/meta.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include <fmt/format.h>

#include "core/datadir.h"
#include "core/files.h"
#include "core/json_fields.h"
#include "core/json_parse.h"
#include "core/log.h"
#include "core/report_count.h"
#include "core/task.h"
#include "core/text.h"
#include "core/tz.h"
#include "leads/lead_text.h"
#include "leads/meta_lead.h"

namespace kr {

MetaSource& metaSource() {
  return InUse<MetaSource>::current();
}

bool waitMetaReport(uint64_t seen, std::chrono::milliseconds limit) {
  MutexLock lock(metaSource().mu);
  return metaSource().reports.waitPast(metaSource().mu, seen, limit);
}

namespace {

// Thirty days in seconds (2,592,000): how far back a form without a stored sync point is read.
constexpr int64_t kFirstSyncBack = 30 * 24 * 3600;
// With 100 entries asked for per page, this bounds one form's sync at about 2000 entries.
constexpr int kMaxLeadRequests = 20;

int64_t nowSec() {
  return nowMs() / 1000;
}

std::string lowerCase(std::string s) {
  // The cast matters for UTF-8 text: its bytes can be negative as char, and std::tolower is
  // undefined for such values.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The filter is strict, so the entry whose time became the sync point is not asked for again.
// Doubled braces are fmt's escape; for 1740806100 the text is
// [{"field":"time_created","operator":"GREATER_THAN","value":1740806100}].
std::string leadsPage(const std::string& formId, int64_t since, const std::string& token,
                      const char* fields, json* out) {
  return graphGet("/" + formId + "/leads",
                  {{"fields", fields},
                   {"limit", "100"},
                   {"filtering", fmt::format("[{{\"field\":\"time_created\",\"operator\":"
                                             "\"GREATER_THAN\",\"value\":{}}}]",
                                             since)},
                   {"access_token", token}},
                  out);
}

// The status entry of a form, in Meta's order of forms.
json formEntry(const LeadForm& f) {
  return json{{"name", f.name}, {"status", f.status}};
}

}  // namespace

std::string encodeMeta(const MetaState& m) {
  ojson j = ojson::object();
  if (!m.pageId.empty()) j["pageId"] = m.pageId;
  if (!m.pageName.empty()) j["pageName"] = m.pageName;
  if (!m.pageToken.empty()) j["pageToken"] = m.pageToken;
  if (!m.since.empty()) {
    ojson since = ojson::object();
    for (const auto& [form, t] : m.since) since[form] = t;
    j["since"] = since;
  }
  // Bytes that are not valid UTF-8 are replaced in the output; the default handler would throw.
  return j.dump(1, ' ', false, json::error_handler_t::replace);
}

void loadMeta() {
  std::string text;
  if (!readFile(dataPath(kMetaFile), &text)) return;
  json j = parseJSON(text);
  if (!j.is_object()) return;
  // The state is built aside and moved in under the lock at the end, so no reader sees it half
  // filled.
  MetaState m;
  m.pageId = textAt(j, "pageId");
  m.pageName = textAt(j, "pageName");
  m.pageToken = textAt(j, "pageToken");
  auto since = j.find("since");
  if (since != j.end() && since->is_object()) {
    for (const auto& [form, t] : since->items()) {
      // A time that is not an integer is skipped, and its form then counts as never synced.
      if (t.is_number_integer()) m.since[form] = t.get<int64_t>();
    }
  }
  MutexLock lock(metaSource().mu);
  metaSource().state = std::move(m);
}

void saveMeta() {
  // Owner-only: the page token is a secret.
  logIfFailed(writeAtomic(dataPath(kMetaFile), encodeMeta(metaSource().state), 0600), "Meta");
}

void setMetaStatus(const std::string& key, const json& value) {
  MutexLock lock(metaSource().mu);
  metaSource().status[key] = value;
}

// *out is set only after the last request has succeeded. A failure on a later page returns the
// error and no partial list, so the caller does not move the sync point past entries it never got.
std::string fetchLeads(const std::string& formId, int64_t since, const std::string& pageToken,
                       std::vector<MetaLead>* out) {
  json reply;
  std::string err =
      leadsPage(formId, since, pageToken,
                "id,created_time,field_data,ad_name,campaign_name,platform,is_organic", &reply);
  // Without the ads permissions Meta refuses ad and campaign names; the leads still matter.
  if (!err.empty() && lowerCase(err).find("permission") != std::string::npos) {
    // Leads read this way carry no campaign name, so metaToIncoming makes their tag from the form
    // name.
    err = leadsPage(formId, since, pageToken, "id,created_time,field_data,platform,is_organic",
                    &reply);
  }
  if (!err.empty()) return err;
  std::vector<MetaLead> leads = leadsOf(reply);
  std::string next = nextPageOf(reply);
  // Counting starts at 1 because the first page has already been requested.
  for (int requests = 1; !next.empty() && requests < kMaxLeadRequests; requests++) {
    json page;
    if (err = graphGet(next, {}, &page); !err.empty()) return err;
    for (MetaLead& l : leadsOf(page)) leads.push_back(std::move(l));
    next = nextPageOf(page);
  }
  *out = std::move(leads);
  return "";
}

// Lists the page's forms, then for each form fetches, adds and stores the new sync point. The page
// id and token are copied out first so that the requests run with mu free.
SyncResult syncLeads() {
  MutexLock syncLock(metaSource().syncMu);
  std::string pageId, token;
  {
    MutexLock lock(metaSource().mu);
    pageId = metaSource().state.pageId;
    token = metaSource().state.pageToken;
  }
  // Without a connection neither the status nor the report count changes, so waitMetaReport does
  // not count this call as a sync.
  if (token.empty()) return {0, "Instagram не подключён"};
  json listing;
  std::string err =
      graphGet("/" + pageId + "/leadgen_forms",
               {{"fields", "id,name,status"}, {"limit", "100"}, {"access_token", token}}, &listing);
  // Without the list there is nothing to go through. The form entries of the previous sync stay in
  // the status beside the error.
  if (!err.empty()) {
    MutexLock lock(metaSource().mu);
    metaSource().status["error"] = err;
    metaSource().status["checked"] = nowSec();
    metaSource().reports.note();
    return {0, err};
  }
  std::vector<LeadForm> forms = formsOf(listing);
  json entries = json::array();
  int total = 0;
  std::string formError;
  for (const LeadForm& form : forms) {
    int64_t since = 0;
    bool first = false;
    {
      MutexLock lock(metaSource().mu);
      auto it = metaSource().state.since.find(form.id);
      // No stored point means a first sync: the form is read thirty days back, and metaToIncoming
      // keeps its older leads from being announced.
      first = it == metaSource().state.since.end();
      since = first ? nowSec() - kFirstSyncBack : it->second;
    }
    std::vector<MetaLead> leads;
    json entry = formEntry(form);
    // One failing form does not stop the others. Its sync point stays, so the next sync asks for
    // the same span again; with several failures the status error names the last one.
    if (err = fetchLeads(form.id, since, token, &leads); !err.empty()) {
      formError = "Форма «" + form.name + "»: " + err;
      setMetaStatus("error", formError);
      entry["error"] = err;
      entries.push_back(entry);
      continue;
    }
    // The leads go in before the sync point is stored. If the program ends in between, they are
    // fetched again and dropped by their ids; the other order would lose them.
    int added = addLeads(form.name, first, leads);
    // The maximum starts from the old point, so the order of entries does not matter and the point
    // never moves back. A first sync that finds nothing still stores its point, and the form is no
    // longer new next time.
    for (const MetaLead& lead : leads) since = std::max(since, parseMetaTime(lead.createdTime));
    {
      MutexLock lock(metaSource().mu);
      metaSource().state.since[form.id] = since;
      // Saved after each form, so an interruption later in the sync keeps the progress made so
      // far.
      saveMeta();
    }
    entry["new"] = added;
    entries.push_back(entry);
    total += added;
  }
  {
    MutexLock lock(metaSource().mu);
    metaSource().status["forms"] = entries;
    metaSource().status["checked"] = nowSec();
    // A sync that adds nothing leaves the last non-zero number in place.
    if (total > 0) metaSource().status["lastAdded"] = total;
    if (forms.empty()) {
      metaSource().status["error"] =
          "У страницы пока нет лид-форм. Создайте рекламу с целью «Лиды» и мгновенной формой.";
    } else if (formError.empty()) {
      // Only a form that failed in this sync keeps its message; older problems are over.
      metaSource().status.erase("error");
    }
    // Noted under the same lock as the last status change, so whoever was waiting finds the
    // finished status.
    metaSource().reports.note();
  }
  if (total > 0) logLine(fmt::format("Instagram: новых заявок {}", total));
  // Failures of single forms are told only through the status; the returned error stays empty.
  return {total, ""};
}

void startLeads() {
  // Must come before the lock below, because loadMeta takes mu itself.
  loadMeta();
  MutexLock lock(metaSource().mu);
  if (metaSource().state.pageToken.empty()) return metaSource().poller.requestStop();
  metaSource().poller.start(leadsLoop);
}

void stopLeads() {
  MutexLock lock(metaSource().mu);
  metaSource().poller.requestStop();
}

void joinLeads() {
  stopLeads();
  metaSource().poller.stop();
}

void leadsLoop(TaskRun& run) {
  for (;;) {
    {
      // Checked before each sync, so the poller also ends by itself once the token is gone.
      MutexLock lock(metaSource().mu);
      if (metaSource().state.pageToken.empty()) return;
    }
    syncLeads();  // its errors are shown in the status
    if (!run.sleepFor(std::chrono::seconds(120))) return;
  }
}

}  // namespace kr
