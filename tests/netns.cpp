/*
 * Reruns a test in a fresh network namespace and lets tests act inside one. The variable named by
 * kInside picks the branch in inOwnNetns: the outer process starts this same binary under unshare
 * with it set, filtered to the current test, and the inner process goes on with the test body.
 * udpAsk sends from the calling thread's namespace, so it can run within inNetnsOf.
 */
#include "tests/netns.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "tests/test_util.h"

namespace kr::test {

namespace {
constexpr const char* kInside = "KR_TEST_IN_NETNS";
}

bool shell(const std::string& command) {
  return std::system(command.c_str()) == 0;
}

bool inOwnNetns() {
  const char* inside = std::getenv(kInside);
  if (inside && *inside) {
    EXPECT_TRUE(shell("ip link set lo up")) << "cannot bring loopback up";
    return true;
  }
  const auto* info = testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "." + info->name();
  // Resolved here because unshare, handed /proc/self/exe itself, would find its own binary there.
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  TempDir capture;
  Child c = spawn({"/usr/bin/unshare", "-n", self, "--gtest_filter=" + name},
                  {std::string(kInside) + "=1"}, capture.path);
  int code = c.wait(280);
  EXPECT_EQ(code, 0) << "inside a network namespace of its own (unshare -n, needs root):\n"
                     << readAll(c.out) << readAll(c.err);
  return false;
}

void inNetnsOf(int pid, const std::function<void()>& fn) {
  // A failed assertion returns from this lambda alone: fn is skipped, and the join still runs.
  std::thread t([&] {
    int fd = ::open(("/proc/" + std::to_string(pid) + "/ns/net").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0) << "no such process";
    // A network namespace may be entered by one thread alone; the rest of the test stays out.
    ASSERT_EQ(::setns(fd, CLONE_NEWNET), 0);
    ::close(fd);
    fn();
  });
  t.join();
}

bool udpAsk(const std::string& ip, int port, std::string_view datagram, std::string* answer,
            double seconds) {
  int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (s < 0) return false;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, ip.c_str(), &to.sin_addr);
  ::sendto(s, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  pollfd p{s, POLLIN, 0};
  // 0.5 seconds becomes 500 ms; poll gives 0 on timeout and -1 on error, and both count as no
  // answer.
  bool got = ::poll(&p, 1, static_cast<int>(seconds * 1000)) == 1;
  if (got) {
    char buf[512];
    ssize_t n = ::recv(s, buf, sizeof buf, 0);
    // An empty datagram gives n = 0 and still counts as an answer.
    got = n >= 0;
    if (got) answer->assign(buf, static_cast<size_t>(n));
  }
  ::close(s);
  return got;
}

}  // namespace kr::test
