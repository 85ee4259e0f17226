/*
 * Serves canned Graph API answers over loopback HTTP and pages through lists of leads as Meta's
 * lead endpoint does. Each GET is stripped of its version prefix, held back while the test asks
 * for that, recorded, and then answered from the raw replies, the JSON replies, the lead lists or
 * a 404, in that order. The setters called by the test and the server's handler threads share this
 * state under one mutex. Scripted answers are not used up; they stay until a later setter replaces
 * or removes them.
 */
#include "tests/fakes/graph_api.h"

#include <chrono>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <httplib.h>

namespace kr::test {

using nlohmann::json;

// The creation time is in Unix seconds and is kept twice: as UTC text inside the lead, where 0
// gives 1970-01-01T00:00:00+0000, and as the number that the time filter compares. An empty
// campaign or ad name leaves its key out.
FakeLead metaLeadAt(const std::string& id, int64_t created, json fieldData,
                    const std::string& platform, const std::string& campaign,
                    const std::string& adName) {
  std::time_t t = static_cast<std::time_t>(created);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char stamp[40];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S+0000", &tm);
  json lead = {{"id", id},
               {"created_time", stamp},
               {"field_data", std::move(fieldData)},
               {"platform", platform},
               {"is_organic", false}};
  if (!campaign.empty()) lead["campaign_name"] = campaign;
  if (!adName.empty()) lead["ad_name"] = adName;
  return {lead, created};
}

struct FakeGraphApi::Impl {
  httplib::Server server;
  std::thread thread;

  // Guards everything below.
  mutable std::mutex mu;
  std::map<std::string, std::pair<int, json>> replies;
  std::map<std::string, std::pair<int, std::string>> rawReplies;
  std::map<std::string, std::vector<FakeLead>> leads;
  std::map<std::string, bool> noAdFields;
  int pageSize = 100;
  bool held = false;
  std::condition_variable released;
  std::vector<GraphRequest> seen;
  int port = 0;

  static json error(const std::string& message, int code) {
    return {{"error", {{"message", message}, {"type", "OAuthException"}, {"code", code}}}};
  }

  // Meta's filter: [{"field":"time_created","operator":"GREATER_THAN","value":N}].
  static int64_t filterValue(const std::string& filtering) {
    // A missing or malformed filter gives 0, which lets through every lead with a positive
    // creation time.
    json f = json::parse(filtering, nullptr, false);
    if (!f.is_array() || f.empty() || !f[0].contains("value")) return 0;
    return f[0]["value"].get<int64_t>();
  }

  // Runs with `mu` already held by handle(), so it must not lock it again.
  void leadsPage(const std::string& form, const GraphRequest& r, httplib::Response& res) {
    auto param = [&](const char* k) {
      auto it = r.params.find(k);
      return it == r.params.end() ? std::string() : it->second;
    };
    std::string fields = param("fields");
    if (noAdFields[form] && (fields.find("ad_name") != std::string::npos ||
                             fields.find("campaign_name") != std::string::npos)) {
      res.status = 400;
      res.set_content(
          error("(#200) Requires ads_management permission to access ad fields", 200).dump(),
          "application/json");
      return;
    }
    // The first page carries the filter; later pages carry it inside the cursor.
    int64_t since = filterValue(param("filtering"));
    // `after` is a position in the filtered list, not a lead id. With five matching leads and a
    // page size of 2, the pages start at 0, 2 and 4, and the last one has no "paging" block.
    // Changing the list between two pages shifts these positions.
    size_t after = 0;
    if (!param("after").empty()) {
      after = std::stoul(param("after"));
      since = std::stoll(param("since"));
    }
    std::vector<json> matching;
    for (const FakeLead& l : leads[form]) {
      // The comparison is strict: a lead created exactly at the filter's time is left out.
      if (l.created <= since) continue;
      json lead = l.lead;
      // Ad fields are returned only when the request names them. They are erased from a copy, so
      // the stored lead keeps them for later requests.
      if (fields.find("ad_name") == std::string::npos) lead.erase("ad_name");
      if (fields.find("campaign_name") == std::string::npos) lead.erase("campaign_name");
      matching.push_back(lead);
    }
    json page = {{"data", json::array()}};
    size_t end = std::min(matching.size(), after + static_cast<size_t>(pageSize));
    for (size_t i = after; i < end; i++) page["data"].push_back(matching[i]);
    if (end < matching.size()) {
      // The next link repeats the token and the fields and carries the time filter as `since`,
      // because the follow-up request has no `filtering` parameter.
      page["paging"] = {
          {"cursors", {{"after", std::to_string(end)}}},
          {"next", "http://127.0.0.1:" + std::to_string(port) + "/v24.0/" + form +
                       "/leads?access_token=" + param("access_token") + "&fields=" + fields +
                       "&after=" + std::to_string(end) + "&since=" + std::to_string(since)}};
    }
    res.set_content(page.dump(), "application/json");
  }

  void handle(const httplib::Request& req, httplib::Response& res) {
    std::string path = req.path;
    // "/v24.0" is six characters long, so "/v24.0/me" becomes "/me". Replies and recorded requests
    // use this short form.
    if (path.starts_with("/v24.0")) path = path.substr(6);
    GraphRequest r{path, {}};
    for (const auto& [k, v] : req.params) r.params[k] = v;
    std::unique_lock<std::mutex> lock(mu);
    // Waiting releases the mutex, so the test can still call hold(false) and the setters. After 30
    // seconds the request is answered even if the hold is still on. It is recorded only after the
    // wait, so a held request does not show up in requests() yet.
    released.wait_for(lock, std::chrono::seconds(30), [this] { return !held; });
    seen.push_back(r);
    if (auto it = rawReplies.find(path); it != rawReplies.end()) {
      res.status = it->second.first;
      res.set_content(it->second.second, "text/html");
      return;
    }
    if (auto it = replies.find(path); it != replies.end()) {
      res.status = it->second.first;
      res.set_content(it->second.second.dump(), "application/json");
      return;
    }
    if (path.ends_with("/leads")) {
      // Seven characters go: the leading slash and "/leads". "/123/leads" has ten, which leaves
      // the three of "123".
      std::string form = path.substr(1, path.size() - 7);
      // count() does not add an entry, so a form that was never set up falls through to the 404,
      // while one with an empty list gives an empty page.
      if (leads.count(form)) return leadsPage(form, r, res);
    }
    res.status = 404;
    res.set_content(error("Unknown path components: " + path, 2500).dump(), "application/json");
  }
};

FakeGraphApi::FakeGraphApi() : impl(std::make_unique<Impl>()) {
  Impl* i = impl.get();
  i->server.Get(".*", [i](const httplib::Request& q, httplib::Response& r) { i->handle(q, r); });
  i->server.set_keep_alive_timeout(1);
  port = i->server.bind_to_any_port("127.0.0.1");
  if (port <= 0) throw std::runtime_error("fake Graph API did not start");
  // Set before the thread starts, so handlers can read the port when they build next links.
  i->port = port;
  i->thread = std::thread([i] { i->server.listen_after_bind(); });
}

FakeGraphApi::~FakeGraphApi() {
  // Requests still held would keep their handlers waiting and delay the join by up to 30 seconds,
  // so they are let go first.
  hold(false);
  impl->server.stop();
  impl->thread.join();
}

std::string FakeGraphApi::base() const {
  return "http://127.0.0.1:" + std::to_string(port) + "/v24.0/";
}

std::string FakeGraphApi::env() const {
  return "KR_GRAPH_API=" + base();
}

void FakeGraphApi::reply(const std::string& path, json body) {
  std::lock_guard<std::mutex> lock(impl->mu);
  // Raw replies are looked up first, so an old one would hide this answer if it stayed.
  impl->rawReplies.erase(path);
  impl->replies[path] = {200, std::move(body)};
}

void FakeGraphApi::replyRaw(const std::string& path, int status, const std::string& body) {
  std::lock_guard<std::mutex> lock(impl->mu);
  impl->rawReplies[path] = {status, body};
}

void FakeGraphApi::fail(const std::string& path, const std::string& message, int code) {
  std::lock_guard<std::mutex> lock(impl->mu);
  impl->rawReplies.erase(path);
  // The HTTP status is 400 whatever the code; the code appears only inside the error body.
  impl->replies[path] = {400, Impl::error(message, code)};
}

void FakeGraphApi::setLeads(const std::string& formId, std::vector<FakeLead> leads) {
  std::lock_guard<std::mutex> lock(impl->mu);
  // A JSON reply or failure set for this path would win over the lead list, so it is removed.
  impl->replies.erase("/" + formId + "/leads");
  impl->leads[formId] = std::move(leads);
}

void FakeGraphApi::refuseAdFields(const std::string& formId) {
  std::lock_guard<std::mutex> lock(impl->mu);
  impl->noAdFields[formId] = true;
}

// Needs a positive size: the next page starts where this one ends, so with 0 the links would never
// advance.
void FakeGraphApi::setPageSize(int n) {
  std::lock_guard<std::mutex> lock(impl->mu);
  impl->pageSize = n;
}

void FakeGraphApi::hold(bool on) {
  {
    std::lock_guard<std::mutex> lock(impl->mu);
    impl->held = on;
  }
  impl->released.notify_all();
}

std::vector<GraphRequest> FakeGraphApi::requests() const {
  std::lock_guard<std::mutex> lock(impl->mu);
  return impl->seen;
}

std::vector<GraphRequest> FakeGraphApi::requests(const std::string& path) const {
  std::vector<GraphRequest> out;
  // requests() locks and returns a copy, so the entries can be moved out without touching the
  // record. The path must be given without the version prefix.
  for (GraphRequest& r : requests()) {
    if (r.path == path) out.push_back(std::move(r));
  }
  return out;
}

}  // namespace kr::test
