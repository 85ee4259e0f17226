// The cloud server under hostile connections: peers that trickle their requests, flood headers,
// announce huge bodies or open too many connections. Others must still be answered and the
// server must stay up. Each test runs in a network namespace of its own.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "tests/cloud_server.h"
#include "tests/netns.h"

namespace kr {
namespace {

using namespace std::chrono_literals;

// A raw TCP connection, for requests no HTTP client library would send.
struct RawConn {
  int fd = -1;
  RawConn(const std::string& ip, int port, const std::string& from = "") {
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (!from.empty()) {
      sockaddr_in src{};
      src.sin_family = AF_INET;
      inet_pton(AF_INET, from.c_str(), &src.sin_addr);
      ::bind(fd, reinterpret_cast<sockaddr*>(&src), sizeof src);
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, ip.c_str(), &a.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      ::close(fd);
      fd = -1;
    }
  }
  ~RawConn() {
    if (fd >= 0) ::close(fd);
  }
  bool send(std::string_view bytes) const {
    return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(bytes.size());
  }
  // What the server sent until it closed the connection or `seconds` passed; *closed tells which.
  std::string readUntilClosed(double seconds, bool* closed) const {
    std::string got;
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    *closed = false;
    while (std::chrono::steady_clock::now() < end) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char buf[4096];
      ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) {
        *closed = true;
        break;
      }
      got.append(buf, static_cast<size_t>(n));
    }
    return got;
  }
  // True when the server has closed the connection (a read sees its end, or the socket errs).
  bool closedByServer() const {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) return false;
    char c;
    return ::recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT) <= 0;
  }
};

bool statusAnswers(test::CloudServer& s) {
  httplib::Client c("127.0.0.1", s.port);
  c.set_connection_timeout(3);
  c.set_read_timeout(3);
  auto r = c.Get("/api/status");
  return r && r->status == 200;
}

// Runs slowhttptest against the server while checking that an ordinary caller is answered
// throughout; `mode` is "-H" (slow headers) or "-B" (slow bodies).
void slowAttack(test::CloudServer& s, const std::string& mode) {
  std::string cmd =
      "slowhttptest " + mode +
      " -c 400 -i 5 -r 200 -p 3 -l 20 -s 8192 -u http://127.0.0.1:" + std::to_string(s.port) +
      "/api/login -t POST >/dev/null 2>&1 &";
  ASSERT_TRUE(test::shell(cmd));
  std::this_thread::sleep_for(3s);  // the attack opens its connections
  int answered = 0, asked = 0;
  auto end = std::chrono::steady_clock::now() + 15s;
  while (std::chrono::steady_clock::now() < end) {
    asked++;
    if (statusAnswers(s)) answered++;
    std::this_thread::sleep_for(500ms);
  }
  test::shell("pkill -x slowhttptest; true");
  EXPECT_EQ(answered, asked) << mode;
}

TEST(abuse, SlowHeadersAndBodiesLockNobodyOut) {
  if (!test::inOwnNetns()) return;
  test::CloudServer s;
  s.start();
  slowAttack(s, "-H");
  slowAttack(s, "-B");
  EXPECT_TRUE(statusAnswers(s));
}

TEST(abuse, TricklingPeersAreCutOff) {
  if (!test::inOwnNetns()) return;
  test::CloudServer s;
  s.start();
  // Headers that never end, a line every second; and a body that never arrives whole.
  RawConn headers("127.0.0.1", s.port), body("127.0.0.1", s.port), idle("127.0.0.1", s.port);
  ASSERT_TRUE(headers.send("GET /api/status HTTP/1.1\r\nHost: x\r\n"));
  ASSERT_TRUE(body.send("POST /api/login HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n{"));
  bool headersCut = false, bodyCut = false;
  for (int i = 0; i < 90 && !(headersCut && bodyCut); i++) {
    std::this_thread::sleep_for(1s);
    if (!headersCut) headersCut = !headers.send("X-Slow: 1\r\n") || headers.closedByServer();
    if (!bodyCut) bodyCut = !body.send(" ") || body.closedByServer();
  }
  EXPECT_TRUE(headersCut);
  EXPECT_TRUE(bodyCut);
  EXPECT_TRUE(idle.closedByServer());  // a connection that never sent a byte is gone too
  EXPECT_TRUE(statusAnswers(s));
}

TEST(abuse, HeaderFloodAndHugeBodiesAreRefusedUnread) {
  if (!test::inOwnNetns()) return;
  test::CloudServer s;
  s.start();
  {
    // Endless header lines: the server answers 431 and closes long before 10 MB went in.
    RawConn c("127.0.0.1", s.port);
    ASSERT_TRUE(c.send("GET /api/status HTTP/1.1\r\nHost: x\r\n"));
    std::string line = "X-Fill: " + std::string(8000, 'a') + "\r\n";
    size_t sent = 0;
    while (sent < (10u << 20) && c.send(line)) sent += line.size();
    bool closed = false;
    std::string reply = c.readUntilClosed(10, &closed);
    EXPECT_LT(sent, 10u << 20);
    EXPECT_TRUE(reply.empty() || reply.starts_with("HTTP/1.1 431")) << reply.substr(0, 80);
  }
  struct Case {
    std::string what, request;
  } cases[] = {
      {"announced",
       "POST /api/login HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
       "Content-Length: 66060288\r\n\r\n"},
      {"chunked",
       "POST /api/login HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
       "300000\r\n" +
           std::string(3 << 20, 'a')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RawConn conn("127.0.0.1", s.port);
    conn.send(c.request);  // the server may close while a chunked body still goes in
    bool closed = false;
    std::string reply = conn.readUntilClosed(20, &closed);
    EXPECT_TRUE(reply.starts_with("HTTP/1.1 413")) << reply.substr(0, 80);
    EXPECT_NE(reply.find("{\"error\":\"Слишком большой запрос\"}"), std::string::npos) << reply;
    EXPECT_TRUE(closed);
  }
  EXPECT_TRUE(statusAnswers(s));
}

TEST(abuse, OneAddressCannotTakeEveryConnection) {
  if (!test::inOwnNetns()) return;
  // Two addresses of this computer that are not loopback: one floods, the other is a colleague.
  ASSERT_TRUE(test::shell("ip addr add 10.9.0.2/32 dev lo && ip addr add 10.9.0.3/32 dev lo"));
  test::CloudServer s;
  s.env.push_back("KR_LISTEN=0.0.0.0:" + std::to_string(s.port));  // replaces the loopback one
  std::erase_if(s.env, [](const std::string& e) { return e.starts_with("KR_LISTEN=127."); });
  s.start();
  std::vector<std::unique_ptr<RawConn>> flood;
  for (int i = 0; i < 300; i++)
    flood.push_back(std::make_unique<RawConn>("10.9.0.2", s.port, "10.9.0.2"));
  std::this_thread::sleep_for(500ms);
  int open = 0;
  for (const auto& c : flood) open += c->fd >= 0 && !c->closedByServer();
  EXPECT_LT(open, 300);
  EXPECT_GT(open, 0);
  // A colleague on another address still gets in.
  RawConn colleague("10.9.0.3", s.port, "10.9.0.3");
  ASSERT_GE(colleague.fd, 0);
  ASSERT_TRUE(colleague.send("GET /api/status HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
  bool closed = false;
  EXPECT_TRUE(colleague.readUntilClosed(5, &closed).starts_with("HTTP/1.1 200"));
}

}  // namespace
}  // namespace kr
