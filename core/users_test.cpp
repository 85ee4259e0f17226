/*
 * Checks the account rules and both directions of the staff file's JSON. Cases that make accounts
 * go through newUser and put the result in the store, because name uniqueness is judged against
 * the loaded record. The file cases compare whole texts, so key order, spacing and left-out fields
 * are all pinned down.
 */
#include "core/users.h"

#include <gtest/gtest.h>

#include "core/password.h"
#include "core/session.h"
#include "core/store.h"
#include "tests/test_util.h"

namespace kr {
namespace {

// add() stores what newUser made, so later names can clash with it; refusal() stores nothing and
// also checks the kind of fault.
struct UsersTest : ::testing::Test, test::DataDirFixture {
  // Adds an account as the staff handlers do.
  User& add(const std::string& name, const std::string& pass, const char* role = kRoleAgent) {
    User u;
    Status st = newUser(name, pass, role, &u);
    EXPECT_TRUE(st.isOk()) << st.message;
    store().staff.users.push_back(u);
    // A reference into the vector: the next add() may move the accounts and leave it dangling.
    return store().staff.users.back();
  }
  std::string refusal(const std::string& name, const std::string& pass) {
    User u;
    Status st = newUser(name, pass, kRoleAgent, &u);
    EXPECT_EQ(st.fault, Fault::badInput);
    return st.message;
  }
};

TEST_F(UsersTest, NamesAreNormalisedAndUniqueWithoutCase) {
  User& u = add("  Анна \t  Петрова  ", "1234");
  EXPECT_EQ(u.name, "Анна Петрова");
  EXPECT_EQ(u.id.size(), 10u);
  EXPECT_EQ(u.salt.size(), 24u);
  EXPECT_EQ(u.hash.size(), 64u);
  // The password is long enough, so only the name can cause the refusal.
  EXPECT_EQ(refusal("анна ПЕТРОВА", "abcd"), "Сотрудник с таким именем уже есть");
  EXPECT_EQ(findUserByName(" АННА   петрова"), &store().staff.users[0]);
  // The whole name must match, not its beginning.
  EXPECT_EQ(findUserByName("Анна"), nullptr);
}

TEST_F(UsersTest, NameAndPasswordMessages) {
  std::string forty(40, 'x');
  // Each of these letters takes two bytes in UTF-8, so a limit counted in bytes would refuse the
  // name at 80.
  std::string cyr40;
  for (int i = 0; i < 40; i++) cyr40 += "ж";
  EXPECT_EQ(refusal(" \t ", "1234"), "Укажите имя");
  EXPECT_EQ(refusal(forty + "y", "1234"), "Слишком длинное имя");
  EXPECT_EQ(refusal(cyr40 + "ж", "1234"), "Слишком длинное имя");
  // Three letters but six bytes: a byte count would let this password through.
  EXPECT_EQ(refusal("Вера", "абв"), "Пароль должен быть не короче 4 символов");
  // Exactly 40 characters and exactly 4 are accepted, so both limits are inclusive.
  add(forty, "1234");
  add(cyr40, "абвг");
}

TEST_F(UsersTest, HashMatchesIndependentVector) {
  // Computed with Python's hashlib from the published rule.
  EXPECT_EQ(hashPass("0123456789abcdef01234567", "пароль1"),
            "47068f4e76643b44255bd806e83421a5936bd5a759652edd11bdd13d3723b8fe");
}

TEST_F(UsersTest, SamePasswordGetsDifferentSaltsAndChecks) {
  // Copies, not references, since the second add() may reallocate the vector.
  User a = add("Анна", "секрет");
  User b = add("Борис", "секрет");
  EXPECT_NE(a.salt, b.salt);
  EXPECT_NE(a.hash, b.hash);
  EXPECT_TRUE(checkPass(a, "секрет"));
  EXPECT_FALSE(checkPass(a, "Секрет"));
  User broken = a;
  // A stored hash one digit short must not match, even though its other 63 digits are right.
  broken.hash = a.hash.substr(0, 63);
  EXPECT_FALSE(checkPass(broken, "секрет"));
}

TEST_F(UsersTest, ValidAvatar) {
  struct Case {
    const char* avatar;
    bool ok;
  } cases[] = {{"", true},
               {"kalm", true},
               {"0123456789abcdef01234567.jpg", true},
               {"0123456789abcdef01234567.gif", true},
               {"0123456789abcdef01234567.pdf", false},
               {"0123456789ABCDEF01234567.png", false},
               {"../0123456789abcdef0123.png", false},
               {"Kalm", false}};
  for (const Case& c : cases) EXPECT_EQ(validAvatar(c.avatar), c.ok) << c.avatar;
}

TEST_F(UsersTest, PublicViewHidesSecrets) {
  // Values follow the field order of User: 777 is tgId, which the reply shows only as tgLinked,
  // and the last "" is salCur, which comes out as "$".
  User u{"aaaaaaaaaa", "Анна", "admin", "salt", "hash", 1000, 777, "@anna", "", "", 1500.5, ""};
  ojson v = publicView(u);
  EXPECT_EQ(v.dump(),
            R"({"id":"aaaaaaaaaa","name":"Анна","role":"admin","created":1000,"tgLinked":true,)"
            R"("tgName":"@anna","avatar":"","salary":1500.5,"salaryCur":"$"})");
}

TEST_F(UsersTest, StaffFileForm) {
  UsersFile f;
  f.users = {User{"aaaaaaaaaa", "Анна", "admin", "s", "h", 1000, 0, "", "", "kalm", 500, "сум"}};
  // The map sorts the keys, so key1 comes first in the text. key2 has no time of last use and is
  // therefore missing from "sessionUsed".
  f.sessions = {{"key2", {"aaaaaaaaaa", 0}}, {"key1", {"aaaaaaaaaa", 1700000000000}}};
  f.kpi = 12;
  f.links = {{"code1", TgLink{"aaaaaaaaaa", 1700000000}}};
  f.avaInit = true;
  f.biz = "visa";
  std::string expected = R"({
 "users": [
  {
   "id": "aaaaaaaaaa",
   "name": "Анна",
   "role": "admin",
   "salt": "s",
   "hash": "h",
   "created": 1000,
   "avatar": "kalm",
   "salary": 500,
   "salaryCur": "сум"
  }
 ],
 "sessions": {
  "key1": "aaaaaaaaaa",
  "key2": "aaaaaaaaaa"
 },
 "kpi": 12,
 "links": {
  "code1": {
   "userId": "aaaaaaaaaa",
   "exp": 1700000000
  }
 },
 "avaInit": true,
 "biz": "visa",
 "sessionUsed": {
  "key1": 1700000000000
 }
})";
  EXPECT_EQ(encodeUsersFile(f), expected);
  UsersFile back;
  ASSERT_TRUE(decodeUsersFile(expected, &back));
  // Writing the decoded record again compares every stored field without needing an equality
  // operator.
  EXPECT_EQ(encodeUsersFile(back), expected);

  UsersFile plan;
  plan.share = 0;  // present even when zero
  plan.kpiPct = 1.5;
  // Empty users, sessions and a zero kpi are still written, while unset links, avaInit, biz and
  // session times are left out.
  EXPECT_EQ(
      encodeUsersFile(plan),
      "{\n \"users\": [],\n \"sessions\": {},\n \"kpi\": 0,\n \"share\": 0,\n \"kpiPct\": 1.5\n}");
}

// Our own file from another version: odd values leave their fields empty, the rest still loads.
TEST(decodeUsersFile, OddValuesLeaveTheirFieldsEmpty) {
  UsersFile f;
  ASSERT_TRUE(decodeUsersFile(
      R"({"users":[{"id":"a","name":5,"created":1000.7,"tgId":"9","salary":2.5,"x":{}}, 7],)"
      R"("sessions":{"k":"a","j":1},"kpi":"12","share":4.0,"links":{"c":{"userId":"a"},"d":1},)"
      R"("avaInit":1,"kpiPct":null,"biz":"visa","sessionUsed":{"k":5.5}})",
      &f));
  // The stray 7 still counts as an account, an empty one.
  ASSERT_EQ(f.users.size(), 2u);
  EXPECT_EQ(f.users[0].id, "a");
  EXPECT_EQ(f.users[0].name, "");
  EXPECT_EQ(f.users[0].created, 1000);  // a fraction is cut
  // A number in quotes is a value of another type, so it is not converted.
  EXPECT_EQ(f.users[0].tgId, 0);
  EXPECT_EQ(f.users[0].salary, 2.5);
  EXPECT_EQ(f.users[1].id, "");
  ASSERT_EQ(f.sessions.size(), 1u);
  // Unlike "created", a fractional time of last use is dropped, not cut.
  EXPECT_EQ(f.sessions["k"].lastUse, 0);
  EXPECT_EQ(f.kpi, 0);
  EXPECT_EQ(f.share, 4);
  // "d" is not an object and leaves no link behind.
  ASSERT_EQ(f.links.size(), 1u);
  EXPECT_EQ(f.links["c"].userId, "a");
  EXPECT_FALSE(f.avaInit);
  EXPECT_FALSE(f.kpiPct);
  EXPECT_EQ(f.biz, "visa");
  EXPECT_FALSE(decodeUsersFile("[]", &f));
}

}  // namespace
}  // namespace kr
