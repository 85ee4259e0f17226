#include "tests/fakes/lead_php.h"

#include <mutex>
#include <stdexcept>
#include <thread>

#include <httplib.h>

namespace kr::test {

using nlohmann::json;

struct FakeLeadPhp::Impl {
  httplib::Server server;
  std::thread thread;
  std::string key;

  // Guards everything below.
  mutable std::mutex mu;
  std::vector<json> leads;
  bool dropHeader = false;
  bool ignoreKeys = false;
  int pageStatus = 0;
  std::string page;
  std::vector<LeadPhpRequest> seen;

  void handle(const httplib::Request& req, httplib::Response& res) {
    std::lock_guard<std::mutex> lock(mu);
    LeadPhpRequest r;
    for (const auto& [k, v] : req.params) r.params[k] = v;
    if (!dropHeader) r.xKey = req.get_header_value("X-Key");
    seen.push_back(r);
    if (pageStatus) {
      res.status = pageStatus;
      res.set_content(page, "text/html");
      return;
    }
    std::string given = !r.xKey.empty() ? r.xKey : req.get_param_value("key");
    if (ignoreKeys) given.clear();
    json out = {{"app", "kalmorin-lead"}, {"ready", true}};
    if (given.empty()) {
      // The script's greeting: it works, but was asked without a key.
    } else if (given != key) {
      out["error"] = "Неверный ключ";
    } else {
      long long since = std::stoll(req.has_param("since") ? req.get_param_value("since") : "0");
      out["leads"] = json::array();
      for (const json& l : leads) {
        if (l["n"].get<long long>() > since) out["leads"].push_back(l);
      }
    }
    res.set_content(out.dump(), "application/json");
  }
};

FakeLeadPhp::FakeLeadPhp(std::string key) : impl(std::make_unique<Impl>()) {
  Impl* i = impl.get();
  i->key = std::move(key);
  i->server.Get("/lead/lead.php",
                [i](const httplib::Request& q, httplib::Response& r) { i->handle(q, r); });
  i->server.set_keep_alive_timeout(1);
  port = i->server.bind_to_any_port("127.0.0.1");
  if (port <= 0) throw std::runtime_error("fake lead.php did not start");
  i->thread = std::thread([i] { i->server.listen_after_bind(); });
}

FakeLeadPhp::~FakeLeadPhp() {
  impl->server.stop();
  impl->thread.join();
}

std::string FakeLeadPhp::url() const {
  return "http://127.0.0.1:" + std::to_string(port) + "/lead/lead.php";
}

void FakeLeadPhp::setLeads(std::vector<json> leads) {
  std::lock_guard<std::mutex> lock(impl->mu);
  impl->leads = std::move(leads);
}

void FakeLeadPhp::dropHeader(bool on) {
  std::lock_guard<std::mutex> lock(impl->mu);
  impl->dropHeader = on;
}

void FakeLeadPhp::ignoreKeys(bool on) {
  std::lock_guard<std::mutex> lock(impl->mu);
  impl->ignoreKeys = on;
}

void FakeLeadPhp::servePage(int status, const std::string& html) {
  std::lock_guard<std::mutex> lock(impl->mu);
  impl->pageStatus = status;
  impl->page = html;
}

std::vector<LeadPhpRequest> FakeLeadPhp::requests() const {
  std::lock_guard<std::mutex> lock(impl->mu);
  return impl->seen;
}

}  // namespace kr::test
