// `kalmorin-crm backup` taken while a server keeps saving restores to a working CRM that holds
// every save acknowledged before the copy began.
#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "tests/cloud_server.h"

namespace kr {
namespace {

using test::body;
using test::CloudServer;
using test::json;

// What one writer was told was saved: client id -> the "notes" its last acknowledged save set,
// and the file its card holds.
struct Acked {
  std::string notes, file;
};

class Writers {
 public:
  Writers(CloudServer& s, std::string token) : s_(s), token_(std::move(token)) {
    for (int w = 0; w < 2; w++) threads_.emplace_back([this, w] { write(w); });
  }
  ~Writers() { stop(); }
  void stop() {
    stop_ = true;
    for (std::thread& t : threads_) t.join();
    threads_.clear();
  }
  size_t count() {
    std::lock_guard lock(mu_);
    return acked_.size();
  }
  std::map<std::string, Acked> acked() {
    std::lock_guard lock(mu_);
    return acked_;
  }

 private:
  // Each round stores a file, adds a client holding it, then changes that client.
  void write(int w) {
    httplib::Client c("127.0.0.1", s_.port);
    c.set_read_timeout(30, 0);
    httplib::Headers h = {{"X-Token", token_}};
    for (int i = 0; !stop_ && i < 2000; i++) {
      httplib::Headers up = {{"X-Token", token_}, {"X-Name", "скан.pdf"}};
      auto f = c.Post("/api/files", up, "%PDF-1.7\n" + std::to_string(i), "application/pdf");
      ASSERT_TRUE(f && f->status == 200) << (f ? f->body : "no reply");
      std::string file = body(f)["id"];
      std::string name = "клиент " + std::to_string(w) + "-" + std::to_string(i);
      json client = {{"name", name}, {"notes", "v1"}, {"docs", {{{"id", file}, {"name", "скан"}}}}};
      auto r = c.Post("/api/clients", h, client.dump(), "application/json");
      ASSERT_TRUE(r && r->status == 200) << (r ? r->body : "no reply");
      json saved = body(r)["client"];
      std::string id = saved["id"];
      note(id, {"v1", file});
      saved["notes"] = "v2";
      auto p = c.Put("/api/clients/" + id, h, saved.dump(), "application/json");
      ASSERT_TRUE(p && p->status == 200) << (p ? p->body : "no reply");
      note(id, {"v2", file});
    }
  }
  void note(const std::string& id, Acked a) {
    std::lock_guard lock(mu_);
    acked_[id] = std::move(a);
  }

  CloudServer& s_;
  std::string token_;
  std::atomic<bool> stop_{false};
  std::mutex mu_;
  std::map<std::string, Acked> acked_;
  std::vector<std::thread> threads_;
};

bool waitFor(const std::function<bool()>& done, double seconds) {
  for (int i = 0; i < seconds * 100; i++) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

int backup(const std::string& data, const std::string& to, const std::string& captureDir,
           std::string* out) {
  test::Child c = test::spawn({test::binDir() + "/kalmorin-crm", "backup", to}, {"KR_DATA=" + data},
                              captureDir);
  int code = c.wait(120);
  *out = test::readAll(c.out) + test::readAll(c.err);
  return code;
}

TEST(backup, CopyTakenDuringSavesRestoresEveryAcknowledgedSave) {
  CloudServer s;
  std::string head = s.headToken("Анна", "1234");
  test::TempDir out;
  std::string copy = out.file("agency1-copy");
  std::map<std::string, Acked> before;
  {
    Writers writers(s, head);
    ASSERT_TRUE(waitFor([&] { return writers.count() >= 20; }, 120));
    before = writers.acked();
    std::string said;
    ASSERT_EQ(backup(s.dir.path, copy, out.path, &said), 0) << said;
    EXPECT_NE(said.find("Копия записана"), std::string::npos) << said;
    // Saves went on while it copied; a second copy never lands over a finished one.
    size_t atEnd = writers.count();
    ASSERT_TRUE(waitFor([&] { return writers.count() > atEnd; }, 60));
    EXPECT_EQ(backup(s.dir.path, copy, out.path, &said), 1) << said;
  }
  ASSERT_FALSE(::testing::Test::HasFatalFailure());

  // Restored on "another machine": a fresh server over the copied folder.
  CloudServer r;
  std::filesystem::copy(
      copy, r.dir.path,
      std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
  r.start();
  std::string token = r.login("Анна", "1234");
  json list = body(r.call("GET", "/api/clients", token))["clients"];
  ASSERT_TRUE(list.is_array()) << list.dump();
  std::map<std::string, json> restored;
  for (const json& c : list) restored[c.value("id", "")] = c;
  for (const auto& [id, a] : before) {
    auto it = restored.find(id);
    ASSERT_NE(it, restored.end()) << "acknowledged before the copy, missing: " << id;
    // At least the acknowledged state: "v2" when the change was acknowledged first.
    if (a.notes == "v2") {
      EXPECT_EQ(it->second.value("notes", ""), "v2") << id;
    }
  }
  // Every file a restored card holds is there.
  for (const auto& [id, c] : restored) {
    for (const json& d : c.value("docs", json::array())) {
      std::string file = d.value("id", "");
      auto got = r.client->Get("/api/files/" + file + "?t=" + token);
      EXPECT_TRUE(got && got->status == 200) << "card " << id << " lost file " << file;
    }
  }
  // The journal's every line decodes, and the restored server adds to it.
  std::istringstream lines(test::readAll(r.file("Лавента - журнал.jsonl")));
  int count = 0;
  for (std::string line; std::getline(lines, line); count++) {
    EXPECT_FALSE(json::parse(line, nullptr, false).is_discarded()) << line;
  }
  EXPECT_GT(count, 0);
  EXPECT_EQ(r.call("GET", "/api/log", token)->status, 200);
}

}  // namespace
}  // namespace kr
