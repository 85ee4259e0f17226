// Loopback stand-in for Meta's Graph API under "/v24.0": the token exchange, the pages and
// businesses of a token, its name and permissions, a page's lead forms and a form's leads with
// Meta's time filter and paging, and Meta's error objects on demand.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace kr::test {

// One entry of a lead form: Meta's record and its creation time for the filter.
struct FakeLead {
  nlohmann::json lead;  // id, created_time, field_data, platform, …
  int64_t created = 0;  // Unix seconds
};

// A lead entry whose created_time is `created` written in Meta's form (+0000).
FakeLead metaLeadAt(const std::string& id, int64_t created, nlohmann::json fieldData,
                    const std::string& platform = "ig", const std::string& campaign = "",
                    const std::string& adName = "");

struct GraphRequest {
  std::string path;  // without the "/v24.0" prefix
  std::map<std::string, std::string> params;
};

struct FakeGraphApi {
  FakeGraphApi();  // serves on 127.0.0.1 at a free port until destroyed
  ~FakeGraphApi();
  FakeGraphApi(const FakeGraphApi&) = delete;
  FakeGraphApi& operator=(const FakeGraphApi&) = delete;

  // "http://127.0.0.1:<port>/v24.0/" (with a trailing "/", as a setting may have it).
  std::string base() const;
  // "KR_GRAPH_API=" + base(), for a child process.
  std::string env() const;

  // A GET of this path (without "/v24.0") answers this object with status 200.
  void reply(const std::string& path, nlohmann::json body);
  // A GET of this path answers this status and body as they are (not necessarily JSON).
  void replyRaw(const std::string& path, int status, const std::string& body);
  // A GET of this path answers Meta's error object with this message and code (status 400).
  void fail(const std::string& path, const std::string& message, int code);
  // The leads of a form, served at "/<form>/leads" filtered by time_created and in pages of
  // `pageSize`, each page's next address absolute.
  void setLeads(const std::string& formId, std::vector<FakeLead> leads);
  // Requests for the form's leads that ask for ad_name or campaign_name are refused with a
  // "permission" error (code 200).
  void refuseAdFields(const std::string& formId);
  void setPageSize(int n);
  // While held, requests wait (at most 30 s) before they are answered.
  void hold(bool on);

  std::vector<GraphRequest> requests() const;
  // The requests of one path.
  std::vector<GraphRequest> requests(const std::string& path) const;

  int port = 0;
  struct Impl;
  std::unique_ptr<Impl> impl;
};

}  // namespace kr::test
