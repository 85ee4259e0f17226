// Office-network discovery through the real executables. The test runs in a network namespace
// of its own (the agent's office computer) and starts the main computer in a second one, joined
// to the first by three virtual cables: two office networks and a link-local one. No datagram
// leaves the namespaces.
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "tests/cloud_server.h"
#include "tests/desktop_run.h"
#include "tests/netns.h"

namespace kr {
namespace {

using test::body;
using test::DesktopRun;
using json = nlohmann::json;

std::string hostName() {
  char buf[256] = {};
  gethostname(buf, sizeof buf - 1);
  return buf;
}

TEST(discovery, AgentsFindTheMainComputerOnEveryOfficeNetwork) {
  if (!test::inOwnNetns()) return;

  DesktopRun main("kalmorin-crm-office");
  test::writeText(main.file("Лавента - настройки.json"), R"({"mode":"server","server":""})");
  // The main computer in a network namespace of its own; unshare runs it under its own pid.
  main.proc =
      test::spawn({"/usr/bin/unshare", "-n", main.exe, "--background"}, main.env, main.home.path);
  const int pid = main.proc.pid;
  const std::string p = std::to_string(pid);
  // The cables go into the main computer's namespace only once unshare has made it, that is
  // once the program runs in place of unshare.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  std::error_code ec;
  while (std::filesystem::read_symlink("/proc/" + p + "/exe", ec) != main.exe) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << test::readAll(main.proc.err);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  struct Cable {
    const char* here;
    const char* there;
    const char* hereAddr;
    const char* thereAddr;
  } cables[] = {
      {"v0", "v1", "10.9.0.1/24", "10.9.0.2/24"},
      {"w0", "w1", "10.8.0.1/24", "10.8.0.2/24"},
      {"x0", "x1", "169.254.1.1/16", "169.254.1.2/16"},
  };
  for (const Cable& c : cables) {
    std::string here = c.here, there = c.there;
    ASSERT_TRUE(
        test::shell("ip link add " + here + " type veth peer name " + there + " netns " + p));
    ASSERT_TRUE(test::shell("ip addr add " + std::string(c.hereAddr) + " dev " + here +
                            " && ip link set " + here + " up"));
    test::inNetnsOf(pid, [&] {
      ASSERT_TRUE(test::shell("ip link set lo up && ip addr add " + std::string(c.thereAddr) +
                              " dev " + there + " && ip link set " + there + " up"));
    });
    ASSERT_FALSE(HasFatalFailure());
  }
  bool up = false;
  deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!up && std::chrono::steady_clock::now() < deadline) {
    httplib::Client probe("10.9.0.2", 47816);
    probe.set_connection_timeout(1, 0);
    up = static_cast<bool>(probe.Get("/api/status"));
    if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(up) << test::readAll(main.proc.err);

  // The responder answers exactly the 13-byte query, to the sender.
  std::string answer;
  ASSERT_TRUE(test::udpAsk("10.9.0.2", 47817, "KALMORIN-CRM?", &answer, 3));
  EXPECT_EQ(answer, "KALMORIN-CRM!47816|" + hostName());
  EXPECT_FALSE(test::udpAsk("10.9.0.2", 47817, "KALMORIN-CRM?!", &answer, 1));
  EXPECT_FALSE(test::udpAsk("10.9.0.2", 47817, "KALMORIN-CRM", &answer, 1));
  EXPECT_TRUE(test::udpAsk("10.8.0.2", 47817, "KALMORIN-CRM?", &answer, 3));

  // The agent's launcher lists the main computer once for each of its answering addresses,
  // the link-local one included; its own addresses leave the link-local one out.
  DesktopRun agent("kalmorin-crm");
  agent.start();
  json expected = json::array();
  for (const char* server : {"10.8.0.2:47816", "10.9.0.2:47816", "169.254.1.2:47816"}) {
    expected.push_back({{"server", server}, {"hostname", hostName()}});
  }
  EXPECT_EQ(body(agent.get("/api/local/discover")), expected);
  EXPECT_EQ(body(agent.get("/api/local/info"))["ips"], json::array({"10.9.0.1", "10.8.0.1"}));

  // Leaving the main computer's role closes the discovery socket.
  test::inNetnsOf(pid, [&] {
    httplib::Client local("127.0.0.1", main.port);
    auto r = local.Post("/api/local/setup", R"({"mode":""})", "application/json");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
  });
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_FALSE(test::udpAsk("10.9.0.2", 47817, "KALMORIN-CRM?", &answer, 1));
  EXPECT_EQ(body(agent.get("/api/local/discover")), json::array());
}

}  // namespace
}  // namespace kr
