/*
 * Checks the route table through its two entry points: matchRoute for which pattern wins,
 * serveRoute for the plain replies when no route fits. One shared table mixes a wildcard, a
 * literal, subtrees and the exact root, so that several patterns compete for the same path. The
 * handlers are empty and never looked at for effects; their addresses tell which route was picked.
 */
#include "server/router.h"

#include <gtest/gtest.h>

namespace kr {
namespace {

void a(Call&) {}
void b(Call&) {}
void c(Call&) {}
void d(Call&) {}
void e(Call&) {}
void f(Call&) {}

Router table() {
  Router r;
  addRoute(r, {"GET", "/api/users/{id}", Access::open, a});
  addRoute(r, {"POST", "/api/users/{id}/tglink", Access::open, b});
  addRoute(r, {"DELETE", "/api/users/{id}/tg", Access::open, c});
  // The empty method lets this subtree take requests that the longer patterns refuse, which is why
  // PUT /api/users/42 ends at d and not in a 405.
  addRoute(r, {"", "/api/", Access::open, d});
  addRoute(r, {"GET", "/api/users/me", Access::open, e});
  addRoute(r, {"GET", "/{$}", Access::open, f});
  addRoute(r, {"GET", "/img/", Access::open, f});
  return r;
}

TEST(matchRoute, MostSpecificPatternWins) {
  Router r = table();
  struct Case {
    const char* method;
    const char* path;
    Handler want;  // null: no route for the method
    bool known;    // the path exists with another method
  } cases[] = {
      {"GET", "/api/users/42", a, false},
      {"HEAD", "/api/users/42", a, false},
      {"GET", "/api/users/me", e, false},  // literal beats wildcard
      {"POST", "/api/users/42/tglink", b, false},
      {"PUT", "/api/users/42", d, false},  // the subtree takes other methods
      {"GET", "/api/anything/deeper", d, false},
      {"GET", "/", f, false},
      {"POST", "/", nullptr, true},
      {"GET", "/img/ops/a.png", f, false},
      {"GET", "/other", nullptr, false},
      {"GET", "/api/users//tglink", d, false},  // an empty segment fills no wildcard
  };
  for (const Case& k : cases) {
    Match m = matchRoute(r, k.method, k.path);
    // m.route is null for POST "/" and GET "/other", so it is tested before the handler is read.
    EXPECT_EQ(m.route ? m.route->handler : nullptr, k.want) << k.method << " " << k.path;
    EXPECT_EQ(m.pathKnown, k.known) << k.method << " " << k.path;
  }
  EXPECT_EQ(matchRoute(r, "GET", "/api/users/7").params.at("id"), "7");
}

TEST(serveRoute, PlainNotFoundAndMethodNotAllowed) {
  Router r;
  addRoute(r, {"GET", "/api/status", Access::open, a});
  addRoute(r, {"POST", "/api/status", Access::open, b});
  Request req;
  Response res;
  req.method = "DELETE";
  req.path = "/api/status";
  serveRoute(r, req, res);
  EXPECT_EQ(res.status, 405);
  // Two routes give three methods, because GET also answers HEAD.
  EXPECT_EQ(res.header("Allow"), "GET, HEAD, POST");
  Response miss;
  // The pattern has no trailing "/", so it is no subtree and a longer path sharing its prefix is
  // unknown: 404, not 405.
  req.path = "/api/statuses";
  serveRoute(r, req, miss);
  EXPECT_EQ(miss.status, 404);
  EXPECT_EQ(miss.body, "404 page not found\n");
}

}  // namespace
}  // namespace kr
