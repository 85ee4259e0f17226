// Loopback stand-in for an agency's website script "/lead/lead.php": it answers by the key in
// the X-Key header or in the `key` query parameter, returns the enquiries after `since`, and
// can act as a hosting that drops the header or as a page that is no lead.php at all.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace kr::test {

struct LeadPhpRequest {
  std::map<std::string, std::string> params;
  std::string xKey;  // the X-Key header as received ("" when absent or dropped)
};

struct FakeLeadPhp {
  explicit FakeLeadPhp(std::string key);  // serves on 127.0.0.1 at a free port until destroyed
  ~FakeLeadPhp();
  FakeLeadPhp(const FakeLeadPhp&) = delete;
  FakeLeadPhp& operator=(const FakeLeadPhp&) = delete;

  // "http://127.0.0.1:<port>/lead/lead.php"
  std::string url() const;

  // The enquiries; each needs its `n`. Those with n > since are returned.
  void setLeads(std::vector<nlohmann::json> leads);
  // Like a hosting that strips custom headers: X-Key never reaches the script.
  void dropHeader(bool on);
  // Like a broken copy of the script: it never sees a key, wherever it is sent.
  void ignoreKeys(bool on);
  // Answers every request with this status and HTML page instead of the script.
  void servePage(int status, const std::string& html);

  std::vector<LeadPhpRequest> requests() const;

  int port = 0;
  struct Impl;
  std::unique_ptr<Impl> impl;
};

}  // namespace kr::test
