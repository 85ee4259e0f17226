// Bodies nested far deeper than any record: each is refused as malformed and the server goes on.
#include <string>

#include <gtest/gtest.h>

#include "tests/cloud_server.h"

namespace kr {
namespace {

using test::body;
using test::CloudServer;
using test::json;

std::string brackets(size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

TEST(deepJSON, RefusedWithoutKillingTheServer) {
  CloudServer s;
  std::string head = s.headToken("Анна", "1234");
  ASSERT_EQ(s.call("POST", "/api/users", head, {{"name", "Вера"}, {"password", "1234"}})->status,
            200);
  std::string agent = s.login("Вера", "1234");

  // Without signing in: 900 KB, under the 1 MiB body limit, bare and inside an object.
  std::string deep = brackets(450000);
  for (const std::string& text : {deep, R"({"name":"Анна","password":)" + deep + "}"}) {
    auto r = s.client->Post("/api/login", text, "application/json");
    ASSERT_TRUE(r) << "no reply to a " << text.size() << "-byte login";
    EXPECT_EQ(r->status, 401);
  }

  // A signed-in agent's client holding 200 KB of nesting.
  std::string client = R"({"name":"Глубокий","notes":)" + brackets(100000) + "}";
  auto r = s.client->Post("/api/clients", {{"X-Token", agent}}, client, "application/json");
  ASSERT_TRUE(r) << "no reply to the deep client";
  EXPECT_EQ(r->status, 400);
  EXPECT_EQ(body(r)["error"], "Неверные данные");

  // Still serving, and nothing of the deep client was stored.
  r = s.call("POST", "/api/clients", agent, {{"name", "Иван"}});
  ASSERT_TRUE(r) << "the server is gone";
  EXPECT_EQ(r->status, 200) << r->body;
  json list = body(s.call("GET", "/api/clients", agent));
  ASSERT_EQ(list["clients"].size(), 1u);
  EXPECT_EQ(list["clients"][0]["name"], "Иван");
  EXPECT_FALSE(s.login("Анна", "1234").empty()) << "signing in works after the deep bodies";
}

}  // namespace
}  // namespace kr
