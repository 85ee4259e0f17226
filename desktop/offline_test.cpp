// The offline layer's pure rules: the copy's session keys, value equality, the three-way merge
// of offline changes, and the forms of the copy and queue files.
#include <map>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "desktop/offline.h"
#include "desktop/offline_store.h"
#include "desktop/offline_sync.h"
#include "server/api_routes.h"

namespace kr {
namespace {

// Twelve bytes print as 24 hex digits. Both values are fixed literals because the digest serves as
// a key in the stored copy: if the salt, the length or the hash changed, entries written earlier
// would no longer be found. The empty token gets no special case and is hashed like any other.
TEST(tokHash, TwelveBytesOfTheSaltedDigestInHex) {
  EXPECT_EQ(tokHash("0123456789abcdef"), "ec7ad3896be211960f14482e");
  EXPECT_EQ(tokHash(""), "f005e69b3e3282c7a82ca4c7");
}

TEST(jsonEq, ComparesEncodings) {
  EXPECT_TRUE(jsonEq(json::parse(R"({"b":1,"a":[1,"x"]})"), json::parse(R"({"a":[1,"x"],"b":1})")));
  EXPECT_TRUE(jsonEq(json(), json(nullptr)));  // a missing value counts as null
  // The encodings are 1 and "1" with its quotes, so the type counts even where the digits agree.
  EXPECT_FALSE(jsonEq(json(1), json("1")));
  EXPECT_FALSE(jsonEq(json(1), json(1.5)));
  // Sorting applies to object keys only; the order of array elements is part of the value.
  EXPECT_FALSE(jsonEq(json::array({1, 2}), json::array({2, 1})));
  // An empty string encodes as a pair of quotes and a missing value as null, so a cleared field
  // and a removed one stay different.
  EXPECT_FALSE(jsonEq(json(""), json()));
}

TEST(offMerge, KeepsServerChangesAndAppliesOfflineOnes) {
  struct Case {
    const char* what;
    const char* server;
    const char* base;
    const char* mine;
    const char* want;
  };
  // In the first case phone is "1" in both base and mine, so the server's "2" stays, while name
  // went from A to B and B is written over the server's A. In "removed offline" note is gone from
  // mine and is dropped, but tag is "t" on both offline sides, so the server's "t2" survives.
  const Case cases[] = {
      {"changed on both sides in different fields", R"({"id":"c1","name":"A","phone":"2"})",
       R"({"id":"c1","name":"A","phone":"1"})", R"({"id":"c1","name":"B","phone":"1"})",
       R"({"id":"c1","name":"B","phone":"2"})"},
      {"same field changed on both sides: the offline value wins", R"({"id":"c1","name":"S"})",
       R"({"id":"c1","name":"A"})", R"({"id":"c1","name":"M"})", R"({"id":"c1","name":"M"})"},
      {"removed offline", R"({"id":"c1","name":"A","note":"n","tag":"t2"})",
       R"({"id":"c1","name":"A","note":"n","tag":"t"})", R"({"id":"c1","name":"A","tag":"t"})",
       R"({"id":"c1","name":"A","tag":"t2"})"},
      {"added offline", R"({"id":"c1","name":"A"})", R"({"id":"c1","name":"A"})",
       R"({"id":"c1","name":"A","visa":{"no":"7"}})",
       R"({"id":"c1","name":"A","visa":{"no":"7"}})"},
      {"id and update marks stay the server's",
       R"({"id":"c1","name":"A","updated":5,"updatedBy":"S"})",
       R"({"id":"c1","name":"A","updated":1,"updatedBy":"X"})",
       R"({"id":"zz","name":"A","updated":9,"updatedBy":"M"})",
       R"({"id":"c1","name":"A","updated":5,"updatedBy":"S"})"},
      {"a field deleted on the server and untouched offline stays deleted", R"({"id":"c1"})",
       R"({"id":"c1","note":"n"})", R"({"id":"c1","note":"n"})", R"({"id":"c1"})"},
  };
  for (const Case& c : cases) {
    // Parsed values are compared, not texts, so the key order and spacing of a case's literals do
    // not matter.
    EXPECT_EQ(offMerge(json::parse(c.server), json::parse(c.base), json::parse(c.mine)),
              json::parse(c.want))
        << c.what;
  }
}

TEST(offQueueFile, FieldOrderOmissionsAndRoundTrip) {
  // The items are filled by position: kind, tempId, id, base, body, token, at, name. A member
  // inserted in the middle of OffItem would shift the values here.
  std::vector<OffItem> q = {
      {"post", "off0123456789", "", nullptr, json{{"name", "Анна"}, {"id", "off0123456789"}}, "t1",
       5, "Анна"},
      {"put", "", "c1", json{{"id", "c1"}, {"name", "Б"}}, json{{"id", "c1"}, {"name", "В"}}, "t2",
       6, "В"},
  };
  std::string text = encodeOffQueue(q);
  // The empty id and null base of the first item, and the empty tempId of the second, leave no key
  // at all. The first body was built with name before id and still comes out with id first, since
  // its keys are sorted, while the item's own keys keep a fixed order.
  EXPECT_EQ(text,
            "[\n {\n  \"kind\": \"post\",\n  \"tempId\": \"off0123456789\",\n  \"body\": {\n"
            "   \"id\": \"off0123456789\",\n   \"name\": \"Анна\"\n  },\n  \"token\": \"t1\",\n"
            "  \"at\": 5,\n  \"name\": \"Анна\"\n },\n {\n  \"kind\": \"put\",\n  \"id\": \"c1\",\n"
            "  \"base\": {\n   \"id\": \"c1\",\n   \"name\": \"Б\"\n  },\n  \"body\": {\n"
            "   \"id\": \"c1\",\n   \"name\": \"В\"\n  },\n  \"token\": \"t2\",\n  \"at\": 6,\n"
            "  \"name\": \"В\"\n }\n]");
  std::vector<OffItem> back = decodeOffQueue(text);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[1].base, q[1].base);
  EXPECT_EQ(back[1].body, q[1].body);
  EXPECT_EQ(back[0].tempId, "off0123456789");
  // The key was left out of the file, and its absence reads back as null, so the omission loses
  // nothing.
  EXPECT_TRUE(back[0].base.is_null());
  // Text that does not parse gives an empty queue, not an exception.
  EXPECT_TRUE(decodeOffQueue("{not json").empty());
}

TEST(offCacheFile, KeepsRawRepliesAndDropsBrokenOnes) {
  OffCache c;
  c.at = 42;
  c.status = R"({"app":"laventa","z":1,"a":2})";
  // Replies are held as raw text and placed into the file unquoted, so one that is not JSON would
  // spoil the whole file; the encoder leaves its key out.
  c.clients = "not json";
  c.me["k1"] = R"({"name":"Анна"})";
  std::string text = encodeOffCache(c);
  EXPECT_EQ(text,
            R"({"at":42,"status":{"app":"laventa","z":1,"a":2},"me":{"k1":{"name":"Анна"}}})");
  OffCache back = decodeOffCache(text);
  EXPECT_EQ(back.at, 42);
  // Parsing and printing with sorted keys would turn app, z, a into a, app, z; the equality shows
  // the text passes through unchanged.
  EXPECT_EQ(back.status, c.status);  // key order as the server sent it
  EXPECT_TRUE(back.clients.empty());
  EXPECT_EQ(back.me["k1"], c.me["k1"]);
  // Valid JSON of the wrong shape, here an array, decodes to an empty copy with its time at 0.
  EXPECT_EQ(decodeOffCache("[1]").at, 0);
}

// The calls an agent computer answers without its server; every other route of the table goes
// to the server and is refused while it is out of reach.
TEST(offlineUse, ServesOnlyTheStartUpReadsTheListAndClientWrites) {
  const std::map<std::pair<std::string, std::string>, Offline> served = {
      {{"GET", "/api/status"}, Offline::copy},    {{"GET", "/api/me"}, Offline::copy},
      {{"GET", "/api/groups"}, Offline::copy},    {{"POST", "/api/login"}, Offline::login},
      {{"GET", "/api/rev"}, Offline::revision},   {{"GET", "/api/clients"}, Offline::clientList},
      {{"POST", "/api/clients"}, Offline::queue}, {{"PUT", "/api/clients/{id}"}, Offline::queue},
  };
  size_t found = 0;
  for (const Route& row : crmRouter().routes) {
    std::string path = row.pattern;
    // matchRoute takes a real path, so the four characters of the placeholder become an id:
    // "/api/clients/{id}" is tried as "/api/clients/c1".
    if (size_t w = path.find("{id}"); w != std::string::npos) path.replace(w, 4, "c1");
    auto it = served.find({row.method, row.pattern});
    Offline want = it == served.end() ? Offline::refuse : it->second;
    found += it != served.end();
    EXPECT_EQ(offlineUse(matchRoute(crmRouter(), row.method, path), row.method), want)
        << row.method << " " << row.pattern;
  }
  // The loop visits only rows that exist, so an expected entry whose route was renamed or dropped
  // would go unnoticed without this count.
  EXPECT_EQ(found, served.size());
}

TEST(offlineUse, RefusesWhatNoRowServesOffline) {
  // A router of the test's own, so the rows added below do not reach the shared table of
  // crmRouter().
  Router r;
  addCrmRoutes(r);
  // A new route that does not say how it works offline, under a path the copy serves.
  addRoute(r, {"GET", "/api/clients/{id}/history", Access::user, nullptr});
  // The initialiser ends at the handler, so the row's offline mode is its default, which has to be
  // refusal. The null handler is harmless as rows are only matched here.
  addRoute(r, {"POST", "/api/clients/{id}/merge", Access::user, nullptr});
  const std::pair<const char*, const char*> refused[] = {
      {"GET", "/api/clients/c1/history"}, {"POST", "/api/clients/c1/merge"},
      {"HEAD", "/api/clients"},  // answered by the GET row online, never from the copy
      {"DELETE", "/api/clients/c1"},      {"GET", "/api/clients/c1"},  // no such row
      {"PUT", "/api/clients/"},
  };
  for (const auto& [method, path] : refused) {
    EXPECT_EQ(offlineUse(matchRoute(r, method, path), method), Offline::refuse)
        << method << " " << path;
  }
  // The longer patterns added under the same prefix must not disturb the plain client row or the
  // id taken from its path.
  Match put = matchRoute(r, "PUT", "/api/clients/c1");
  EXPECT_EQ(offlineUse(put, "PUT"), Offline::queue);
  EXPECT_EQ(put.params["id"], "c1");
}

}  // namespace
}  // namespace kr
