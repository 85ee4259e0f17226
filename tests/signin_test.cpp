// Sign-in limits and sessions of the real server: forged forwarding headers, the trusted
// header setting, session tokens kept as hashes.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "core/session.h"
#include "tests/cloud_server.h"

namespace kr {
namespace {

using test::body;
using test::CloudServer;
using test::json;

// Signs in over the real connection with a chosen X-Forwarded-For value, so a test can appear to
// come from a new address at each attempt. The first test shows failures adding up per account
// whatever the address; the second turns the header off, and they add up for the connection
// instead. The last test leaves passwords aside: it writes a staff file by hand before the server
// starts and follows one session token through start, logout and restart.
httplib::Result signIn(CloudServer& s, const std::string& name, const std::string& password,
                       const std::string& forwardedFor) {
  return s.call("POST", "/api/login", "", {{"name", name}, {"password", password}},
                {{"X-Forwarded-For", forwardedFor}});
}

TEST(signIn, ThirtyFailuresOfOneAccountBlockItFromEveryAddress) {
  CloudServer s;
  std::string head = s.headToken("Анна", "1234");
  ASSERT_EQ(s.call("POST", "/api/users", head, {{"name", "Вера"}, {"password", "5678"}})->status,
            200);
  // A new forged address per attempt: the address rule never sees more than one failure.
  for (int i = 0; i < 30; i++) {
    // The name is in lower case here and capitalised below: both spellings must count towards the
    // same account.
    auto r = signIn(s, "анна", "wrong" + std::to_string(i), "198.51.100." + std::to_string(i));
    ASSERT_EQ(r->status, 401) << i;
  }
  // The right password from an unused address is refused as well, so it is the account that is
  // blocked.
  auto blocked = signIn(s, "Анна", "1234", "203.0.113.1");
  EXPECT_EQ(blocked->status, 429);
  EXPECT_EQ(body(blocked)["error"], "Слишком много попыток. Подождите 15 минут");
  // Only that account's sign-in: others sign in, open sessions go on.
  EXPECT_EQ(signIn(s, "Вера", "5678", "203.0.113.2")->status, 200);
  EXPECT_EQ(s.call("GET", "/api/me", head)->status, 200);
  // Refusals are not failures of the address they came from.
  for (int i = 0; i < 8; i++) ASSERT_EQ(signIn(s, "Анна", "1234", "203.0.113.3")->status, 429);
  // Eight failures are enough to block an address, as the next test shows. Вера getting in after
  // eight 429 answers from this address proves they were not counted.
  EXPECT_EQ(signIn(s, "Вера", "5678", "203.0.113.3")->status, 200);
}

TEST(signIn, TrustHeaderNoneCountsTheConnectionsAddress) {
  CloudServer s({"KR_TRUST_HEADER=none"});
  s.headToken("Анна", "1234");
  for (int i = 0; i < 8; i++) {
    // Each attempt names a different forwarded address. If the header still counted, no address
    // would have more than one failure and the ninth attempt would pass.
    ASSERT_EQ(signIn(s, "Нет такого", "x", "198.51.100." + std::to_string(i))->status, 401);
  }
  auto blocked = signIn(s, "Анна", "1234", "198.51.100.99");
  EXPECT_EQ(blocked->status, 429);
  // The 5 minutes tell the address rule from the account rule, which says 15.
  EXPECT_EQ(body(blocked)["error"], "Слишком много попыток. Подождите 5 минут");
}

TEST(sessions, TokensInClearFromAnOlderVersionStillSignInAndLeaveTheFile) {
  CloudServer s;
  std::string token = "0123456789abcdef0123456789abcdef0123456789abcdef";
  // The file has to be in place before start(). Salt and hash are dummies, as only the token is
  // used to get in.
  test::writeText(s.file("Лавента - сотрудники.json"), json{{"users",
                                                             {{{"id", "aaaaaaaaaa"},
                                                               {"name", "Анна"},
                                                               {"role", "admin"},
                                                               {"salt", "s"},
                                                               {"hash", "h"},
                                                               {"created", 1}}}},
                                                            {"sessions", {{token, "aaaaaaaaaa"}}},
                                                            {"kpi", 0},
                                                            {"avaInit", true}}
                                                           .dump(1));
  // With mask 022 a file created as 0666 ends up 0644, so the 0600 checked below must be set by
  // the server and cannot come from a strict mask in the tester's shell.
  mode_t mask = ::umask(022);
  s.start();
  ::umask(mask);
  EXPECT_EQ(body(s.call("GET", "/api/me", token))["name"], "Анна");
  std::string file = test::readAll(s.file("Лавента - сотрудники.json"));
  EXPECT_EQ(file.find(token), std::string::npos);
  // The whole map is compared: the hashed key has replaced the clear one, with the same user id.
  EXPECT_EQ(json::parse(file)["sessions"], (json{{sessionKey(token), "aaaaaaaaaa"}}));
  struct stat st {};
  ASSERT_EQ(::stat(s.file("Лавента - сотрудники.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  EXPECT_EQ(s.call("POST", "/api/logout", token)->status, 204);
  // The restart makes the server read its sessions from the file again, so a logout made only in
  // memory would show up here.
  s.restart();
  EXPECT_EQ(s.call("GET", "/api/me", token)->status, 401);
}

}  // namespace
}  // namespace kr
