// Nothing acknowledged is lost when the server is killed at a random moment.
#include <signal.h>

#include <atomic>
#include <filesystem>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "tests/cloud_server.h"

namespace kr {
namespace {

using test::body;
using test::CloudServer;
using test::json;

void expectDecodes(const std::string& path) {
  std::string text = test::readAll(path);
  EXPECT_FALSE(json::parse(text, nullptr, false).is_discarded()) << path;
}

TEST(crash, AcknowledgedSavesSurviveSigkill) {
  CloudServer s;
  std::string head = s.headToken("Анна", "1234");
  std::mt19937 rng(7);
  std::set<std::string> acked;  // names whose save got a 200
  for (int round = 0; round < 4; round++) {
    std::atomic<bool> stop{false};
    // Several writers at once, so that saves share writes as they do in an office.
    constexpr int kWriters = 4;
    std::vector<std::vector<std::string>> roundAcked(kWriters);
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; w++) {
      writers.emplace_back([&, w] {
        httplib::Client c("127.0.0.1", s.port);
        for (int i = 0; !stop; i++) {
          std::string name =
              "клиент " + std::to_string(round) + "-" + std::to_string(w) + "-" + std::to_string(i);
          json client = {{"name", name}, {"notes", std::string(200, 'n')}, {"price", "1 500"}};
          auto r = c.Post("/api/clients", {{"X-Token", head}}, client.dump(), "application/json");
          if (r && r->status == 200) roundAcked[w].push_back(name);
        }
      });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200 + rng() % 600));
    ::kill(s.proc.pid, SIGKILL);
    stop = true;
    for (std::thread& t : writers) t.join();
    s.kill();
    for (const auto& names : roundAcked) acked.insert(names.begin(), names.end());

    expectDecodes(s.file("Лавента - данные.json"));
    expectDecodes(s.file("Лавента - сотрудники.json"));
    std::istringstream lines(test::readAll(s.file("Лавента - журнал.jsonl")));
    for (std::string line; std::getline(lines, line);) {
      EXPECT_FALSE(json::parse(line, nullptr, false).is_discarded()) << line;
    }
    for (const auto& e : std::filesystem::directory_iterator(s.file("Резервные копии"))) {
      // A kill during a write may leave its temporary file; the copies themselves must decode.
      if (e.path().extension() == ".tmp") continue;
      expectDecodes(e.path().string());
    }

    s.start();
    std::set<std::string> stored;
    json list = body(s.call("GET", "/api/clients", head));
    for (const json& c : list["clients"]) stored.insert(c["name"]);
    for (const std::string& name : acked) EXPECT_TRUE(stored.count(name)) << name << " was lost";
  }
  EXPECT_GT(acked.size(), 0u);
}

}  // namespace
}  // namespace kr
