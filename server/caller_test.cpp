/*
 * Pins down which address a request is attributed to and when it counts as coming from this
 * computer. The tests build bare requests from a connection address and a list of headers, and the
 * table-driven ones print the row's inputs or label on failure. The cloud flag is shared through
 * runConfig(), so the tests that change it set it back to false at the end.
 */
#include "server/caller.h"

#include <gtest/gtest.h>

#include "core/config.h"
#include "tests/test_util.h"

namespace kr {
namespace {

// The functions under test read only the address and the headers, so the rest of the request keeps
// its defaults.
Request request(const std::string& from,
                std::initializer_list<std::pair<const char*, const char*>> headers) {
  Request r;
  r.remoteAddr = from;
  for (auto& [k, v] : headers) r.headers.emplace(k, v);
  return r;
}

TEST(clientIP, TrustsForwardingHeadersOnlyFromLoopback) {
  struct Case {
    const char* what;
    bool cloud;
    Request req;
    const char* ip;
  } cases[] = {
      {"office computer", false, request("192.168.1.20", {}), "192.168.1.20"},
      {"tunnel", false, request("127.0.0.1", {{"Cf-Connecting-Ip", "203.0.113.7"}}), "203.0.113.7"},
      {"spoofed tunnel header", false, request("192.168.1.20", {{"Cf-Connecting-Ip", "1.1.1.1"}}),
       "192.168.1.20"},
      {"desktop ignores proxy header", false,
       request("127.0.0.1", {{"X-Forwarded-For", "198.51.100.1"}}), "127.0.0.1"},
      {"cloud proxy, last hop", true,
       request("127.0.0.1", {{"X-Forwarded-For", "10.0.0.1, 198.51.100.9 "}}), "198.51.100.9"},
      {"cloud real ip", true, request("::1", {{"X-Real-IP", "198.51.100.4"}}), "198.51.100.4"},
      {"cloud direct", true, request("203.0.113.50", {{"X-Forwarded-For", "6.6.6.6"}}),
       "203.0.113.50"},
  };
  for (const Case& c : cases) {
    // Set for every row, so no row depends on the one before it.
    runConfig().cloud = c.cloud;
    EXPECT_EQ(clientIP(c.req), c.ip) << c.what;
  }
  runConfig().cloud = false;
}

TEST(clientIP, TrustHeaderSettingNamesTheOneHeaderOrNone) {
  // "none" in any letter case turns the headers off. A named header is found whatever its case and
  // is the only one read: with Cf-Connecting-Ip named and just X-Real-IP sent, the loopback
  // address stays. The last row shows that naming a header does not lift the loopback rule.
  struct Case {
    const char* trust;
    Request req;
    const char* ip;
  } cases[] = {
      {"none", request("127.0.0.1", {{"Cf-Connecting-Ip", "203.0.113.7"}}), "127.0.0.1"},
      {"NONE", request("::1", {{"X-Forwarded-For", "198.51.100.1"}}), "::1"},
      {"X-Real-IP",
       request("127.0.0.1", {{"X-Forwarded-For", "198.51.100.1"}, {"X-Real-IP", "198.51.100.4"}}),
       "198.51.100.4"},
      {"x-forwarded-for", request("127.0.0.1", {{"X-Forwarded-For", "6.6.6.6, 198.51.100.9"}}),
       "198.51.100.9"},
      {"Cf-Connecting-Ip", request("127.0.0.1", {{"X-Real-IP", "198.51.100.4"}}), "127.0.0.1"},
      {"X-Real-IP", request("203.0.113.50", {{"X-Real-IP", "1.1.1.1"}}), "203.0.113.50"},
  };
  runConfig().cloud = true;
  for (const Case& c : cases) {
    // Lives for one pass of the loop, so each row runs under its own setting.
    test::SettingsScope trust(Settings{.trustHeader = c.trust});
    EXPECT_EQ(clientIP(c.req), c.ip) << c.trust;
  }
  // A caller that the trusted header names is not a window on this computer.
  test::SettingsScope trust(Settings{.trustHeader = "X-Real-IP"});
  // The port in Host does not matter here: isLocal leaves the port argument at 0, which accepts
  // any.
  EXPECT_FALSE(
      isLocal(request("127.0.0.1", {{"Host", "127.0.0.1:1"}, {"X-Real-IP", "198.51.100.4"}})));
  EXPECT_TRUE(isLocal(request("127.0.0.1", {{"Host", "127.0.0.1:1"}})));
  runConfig().cloud = false;
}

TEST(isLocal, OnlyUnforwardedLoopbackWithThisComputersHostAndOrigin) {
  const char* host = "127.0.0.1:47816";
  EXPECT_TRUE(isLocal(request("127.0.0.1", {{"Host", host}})));
  EXPECT_TRUE(isLocal(request("::1", {{"Host", "localhost:47816"}})));
  EXPECT_TRUE(isLocal(request("127.5.0.1", {{"Host", "[::1]:47816"}})));
  // How a dual-stack socket reports an IPv4 loopback caller.
  EXPECT_TRUE(isLocal(request("::ffff:127.0.0.1", {{"Host", host}})));
  EXPECT_TRUE(
      isLocal(request("127.0.0.1", {{"Host", host}, {"Origin", "http://127.0.0.1:47816"}})));
  // Each forwarding header alone is enough to refuse, even with a loopback connection and a
  // fitting Host.
  EXPECT_FALSE(
      isLocal(request("127.0.0.1", {{"Host", host}, {"Cf-Connecting-Ip", "203.0.113.7"}})));
  EXPECT_FALSE(isLocal(request("127.0.0.1", {{"Host", host}, {"X-Forwarded-For", "203.0.113.7"}})));
  EXPECT_FALSE(isLocal(request("127.0.0.1", {{"Host", host}, {"X-Real-IP", "203.0.113.7"}})));
  // A fitting Host does not help a connection from another computer.
  EXPECT_FALSE(isLocal(request("192.168.1.20", {{"Host", host}})));
  // A page of another site open in a browser here, and a rebound DNS name.
  EXPECT_FALSE(isLocal(request("127.0.0.1", {{"Host", host}, {"Origin", "https://evil.example"}})));
  EXPECT_FALSE(isLocal(request("127.0.0.1", {{"Host", host}, {"Origin", "null"}})));
  EXPECT_FALSE(isLocal(request("127.0.0.1", {{"Host", "evil.example:47816"}})));
  // Without a Host header there is no loopback name to match.
  EXPECT_FALSE(isLocal(request("127.0.0.1", {})));
  EXPECT_FALSE(isLoopbackAddress("128.0.0.1"));
  EXPECT_FALSE(isLoopbackAddress("::2"));
}

// The launcher listens on 127.0.0.1 alone and takes only its own port.
TEST(loopbackHostAndOrigin, LauncherTakesOnlyItsOwnPortAndOrigin) {
  struct Case {
    const char* host;
    const char* origin;  // null: no Origin header
    bool allowed;
  } cases[] = {
      {"127.0.0.1:47815", nullptr, true},
      {"localhost:47815", nullptr, true},
      {"LocalHost:47815", nullptr, true},
      {"127.0.0.1:47815", "http://127.0.0.1:47815", true},
      {"localhost:47815", "http://localhost:47815", true},
      // DNS rebinding: the attacker's name resolves to 127.0.0.1.
      {"evil.example:47815", nullptr, false},
      {"127.0.0.1", nullptr, false},
      {"127.0.0.1:47816", nullptr, false},
      {"127.0.0.2:47815", nullptr, false},
      {"[::1]:47815", nullptr, false},
      {"", nullptr, false},
      // Cross-site requests from pages in the user's browser.
      {"127.0.0.1:47815", "https://evil.example", false},
      {"127.0.0.1:47815", "http://127.0.0.1:47816", false},
      {"127.0.0.1:47815", "http://localhost:47815", false},
      {"127.0.0.1:47815", "null", false},
      {"127.0.0.1:47815", "", false},
  };
  for (const Case& c : cases) {
    // A null origin becomes hasOrigin = false. That differs from the last row, where the header is
    // present but empty and is refused.
    EXPECT_EQ(loopbackHostAndOrigin(c.host, c.origin != nullptr, c.origin ? c.origin : "", 47815),
              c.allowed)
        << c.host << " / " << (c.origin ? c.origin : "(none)");
  }
}

// The last case fails because the search is case-sensitive: "android mobile" holds neither
// "Android" nor "Mobile".
TEST(isMobileUA, NamesOfPhonesWithExactCase) {
  EXPECT_TRUE(isMobileUA("Mozilla/5.0 (Linux; Android 14) Mobile Safari"));
  EXPECT_TRUE(isMobileUA("Mozilla/5.0 (iPad; CPU OS 17_0)"));
  EXPECT_FALSE(isMobileUA("Mozilla/5.0 (Windows NT 10.0; Win64; x64) Chrome/120"));
  EXPECT_FALSE(isMobileUA("android mobile"));
}

}  // namespace
}  // namespace kr
