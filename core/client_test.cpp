/*
 * Checks the steps a client record goes through when it is saved: reading the body, settling which
 * agent is credited, and collecting the ids of attached files. The agent cases pair a new record
 * with the old one and with the user who saves, since the result depends on all three. The last
 * test pins the labels that name statuses, visa stages and fields.
 */
#include "core/client.h"

#include <gtest/gtest.h>

#include "core/labels.h"

namespace kr {
namespace {

TEST(parseClient, RefusesBadBodies) {
  // The filler alone is as long as the limit, so the whole body is over it. The JSON is well
  // formed and has a name, which leaves the size as the only reason to refuse it.
  std::string big = R"({"name":"A","notes":")" + std::string(kClientBodyLimit, 'x') + "\"}";
  struct Case {
    std::string body;
    const char* error;
  } cases[] = {
      {"[]", "Неверные данные"},
      {"null", "Неверные данные"},
      {"{\"name\":\"A\"", "Неверные данные"},
      {big, "Неверные данные"},
      {"{}", "Укажите имя клиента"},
      {R"({"name":"   "})", "Укажите имя клиента"},
      {R"({"name":" \t\n"})", "Укажите имя клиента"},
      {R"({"name":42})", "Укажите имя клиента"},
      {R"({"name":null})", "Укажите имя клиента"},
  };
  for (const Case& c : cases) {
    ClientBody b = parseClient(c.body);
    EXPECT_FALSE(b.client) << c.body.substr(0, 40);
    EXPECT_EQ(b.error, c.error) << c.body.substr(0, 40);
  }
}

TEST(parseClient, BodyOfExactlyTheLimitIsRead) {
  std::string head = R"({"name":"A","notes":")";
  // The 2 stands for the closing quote and brace. The head is 21 bytes, so the filler is the limit
  // less 23 and the body comes to exactly the limit, the largest size accepted.
  std::string body = head + std::string(kClientBodyLimit - head.size() - 2, 'x') + "\"}";
  ASSERT_EQ(body.size(), kClientBodyLimit);
  EXPECT_TRUE(parseClient(body).client);
}

TEST(parseClient, KeepsUnknownKeysDropsProtectedAndOddKinds) {
  struct Case {
    // Raw JSON with its own quotes, so that a number can stand in for a string. Only the exact
    // "visa" is kept; for the others the key is dropped, but the body is still accepted.
    const char* kind;
    bool kept;
  } kinds[] = {{"\"visa\"", true}, {"\"tour\"", false}, {"\"Visa\"", false}, {"1", false}};
  for (const Case& k : kinds) {
    std::string body = std::string(R"({"name":"  Анна ","kind":)") + k.kind +
                       R"(,"tgSub":"yes","tgChat":5,"tgSubAt":1,"tgCode":"c",)"
                       R"("fbDate":"2025-03-01","extras":[{"name":"страховка","amount":"20"}]})";
    ClientBody b = parseClient(body);
    ASSERT_TRUE(b.client);
    const json& c = *b.client;
    EXPECT_EQ(c.contains("kind"), k.kept) << k.kind;
    EXPECT_EQ(c["name"], "  Анна ");  // stored as sent
    // The body sends several protected keys, and none may reach the record, or a page could
    // overwrite what the server keeps.
    for (const char* key : kProtectedKeys) EXPECT_FALSE(c.contains(key)) << key;
    EXPECT_EQ(c["fbDate"], "2025-03-01");
    EXPECT_EQ(c["extras"][0]["amount"], "20");
  }
}

// An admin may name anyone, and a blank or missing agent on a sale becomes the admin's own name.
// For an agent, a name already on the old record wins, whatever the new status or the agent sent:
// Вера saving Anna's sale leaves Anna. If the old record has no name, a sale goes to the user who
// saves it, and with another status the agent stays as it was before, blank or absent.
TEST(fixAgent, SaleCreditRule) {
  User head{"h", "Руководитель", "admin"};
  User agent{"a", "Вера", "agent"};
  json boughtByAnna = {{"name", "К"}, {"status", "bought"}, {"agent", "Anna"}};
  json boughtNoAgent = {{"name", "К"}, {"status", "bought"}, {"agent", ""}};
  // The agent is blank but present. It counts as no credit when the client is sold, yet a save
  // that is not a sale must bring back the same two spaces.
  json blankAgent = {{"name", "К"}, {"status", "new"}, {"agent", "  "}};
  json fresh = {{"name", "К"}, {"status", "new"}};
  // A sale moved back to "new" or cancelled still carries its credit.
  json unsoldByAnna = {{"name", "К"}, {"status", "new"}, {"agent", "Anna"}};
  json lostByAnna = {{"name", "К"}, {"status", "lost"}, {"agent", "Anna"}};
  struct Case {
    const char* what;
    json client;
    // Null for a client that is being created; otherwise it points to one of the records above,
    // which must outlive the table.
    const json* old;
    const User* user;
    json expectAgent;  // null: no `agent` key
  } cases[] = {
      {"head, empty agent", {{"status", "bought"}, {"agent", " "}}, nullptr, &head, "Руководитель"},
      {"head, no agent", {{"status", "bought"}}, nullptr, &head, "Руководитель"},
      {"head names anyone", {{"status", "bought"}, {"agent", "Anna"}}, nullptr, &head, "Anna"},
      {"head re-credits", {{"status", "bought"}, {"agent", "Вера"}}, &lostByAnna, &head, "Вера"},
      {"head names before a sale", {{"status", "new"}, {"agent", "Вера"}}, &fresh, &head, "Вера"},
      {"agent credits self", {{"status", "bought"}, {"agent", "Anna"}}, nullptr, &agent, "Вера"},
      {"agent keeps earlier credit",
       {{"status", "bought"}, {"agent", "Вера"}},
       &boughtByAnna,
       &agent,
       "Anna"},
      {"earlier sale without agent", {{"status", "bought"}}, &boughtNoAgent, &agent, "Вера"},
      {"blank agent is no credit", {{"status", "bought"}}, &blankAgent, &agent, "Вера"},
      {"earlier not a sale", {{"status", "bought"}, {"agent", "Anna"}}, &fresh, &agent, "Вера"},
      {"lost keeps agent", {{"status", "lost"}, {"agent", "Вера"}}, &boughtByAnna, &agent, "Anna"},
      // Taking a colleague's sale over in two saves: back to "new", then sold again.
      {"unsold keeps credit",
       {{"status", "new"}, {"agent", "Вера"}},
       &boughtByAnna,
       &agent,
       "Anna"},
      {"unsold drops agent key", {{"status", "new"}}, &boughtByAnna, &agent, "Anna"},
      {"resold keeps credit",
       {{"status", "bought"}, {"agent", "Вера"}},
       &unsoldByAnna,
       &agent,
       "Anna"},
      {"cancelled resold", {{"status", "bought"}}, &lostByAnna, &agent, "Anna"},
      // Naming an agent before the sale would decide the credit of the sale to come.
      {"new client names someone",
       {{"status", "new"}, {"agent", "Anna"}},
       nullptr,
       &agent,
       nullptr},
      {"new lost names someone", {{"status", "lost"}, {"agent", "Anna"}}, nullptr, &agent, nullptr},
      {"unsold names self", {{"status", "new"}, {"agent", "Вера"}}, &fresh, &agent, nullptr},
      {"unsold keeps blank", {{"status", "new"}, {"agent", "Anna"}}, &blankAgent, &agent, "  "},
      {"new without agent", {{"status", "new"}}, nullptr, &agent, nullptr},
  };
  for (Case& c : cases) {
    // Changes the record in place, which is why the loop takes its cases by non-const reference.
    fixAgent(c.client, c.old, *c.user);
    // Asks for the key itself, because [] on a non-const json adds a missing key as null, and the
    // comparison could not tell absent from null.
    if (c.expectAgent.is_null()) {
      EXPECT_FALSE(c.client.contains("agent")) << c.what;
    } else {
      EXPECT_EQ(c.client["agent"], c.expectAgent) << c.what;
    }
  }
}

TEST(clientFileIds, DocsThenShotsSkippingOddEntries) {
  json c = {
      {"docs", {{{"id", "a.pdf"}, {"name", "Паспорт"}}, "b.pdf", {{"id", 5}}, {{"name", "x"}}}},
      {"shots", {{{"id", "c.jpg"}}, {{"id", "a.pdf"}}}}};
  // Documents come before screenshots, and "a.pdf" is listed twice because repeated ids are not
  // merged. The plain string, the numeric id and the entry without an id are skipped.
  EXPECT_EQ(clientFileIds(c), (std::vector<std::string>{"a.pdf", "c.jpg", "a.pdf"}));
  // A "docs" value that is not an array gives no ids, even when it looks like a file name.
  EXPECT_TRUE(clientFileIds(json{{"docs", "a.pdf"}, {"name", "К"}}).empty());
}

TEST(labels, KindDecidesTheWords) {
  EXPECT_EQ(statusLabel("bought", false), "Купил тур");
  EXPECT_EQ(statusLabel("bought", true), "Согласован");
  // An empty status gets the label of a new client.
  EXPECT_EQ(statusLabel("", true), "Интересуется");
  EXPECT_EQ(statusLabel("lost", false), "Отказался");
  EXPECT_EQ(vstageLabel("docs"), "Подготовка документов");
  EXPECT_EQ(fieldLabel("basePrice", true), "Себестоимость");
  EXPECT_EQ(fieldLabel("from", false), "Вылет");
  // A field that is not in the label table gives an empty label.
  EXPECT_EQ(fieldLabel("fbDate", false), "");
  // The first and last keys pin the ends of the table. Its order matters because the journal lists
  // changed fields in that order.
  EXPECT_EQ(kFieldLabels.front().key, "name");
  EXPECT_EQ(kFieldLabels.back().key, "called");
}

}  // namespace
}  // namespace kr
