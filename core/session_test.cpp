#include "core/session.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "core/config.h"
#include "core/datadir.h"
#include "core/store.h"
#include "core/tz.h"
#include "server/store_reply.h"
#include "tests/test_util.h"

namespace kr {
namespace {

constexpr int64_t kDayMs = 86400000;
const std::string kAnna = "aaaaaaaaaa";

struct SessionTest : ::testing::Test, test::DataDirFixture {
  // A staff file with one account and the given "sessions" and "sessionUsed" objects, loaded.
  void load(const json& sessions, const json& used = nullptr) {
    json f = {{"users", {{{"id", kAnna}, {"name", "Анна"}, {"role", "admin"}}}},
              {"sessions", sessions},
              {"kpi", 0},
              {"avaInit", true}};
    if (!used.is_null()) f["sessionUsed"] = used;
    test::writeText(dataPath(kStaffFile), f.dump(1));
    loadStore();
  }
  json staffFile() { return json::parse(test::readAll(dataPath(kStaffFile))); }
};

TEST_F(SessionTest, FileKeepsOnlyTheTokensHash) {
  load(json::object());
  MutexLock lock(store().mu);
  StaffChange change;
  ojson reply = openSession(*findUser(kAnna));
  ASSERT_TRUE(change.save().isOk());
  std::string token = reply["token"];
  EXPECT_EQ(token.size(), 48u);
  EXPECT_EQ(reply["user"]["name"], "Анна");

  std::string file = test::readAll(dataPath(kStaffFile));
  EXPECT_EQ(file.find(token), std::string::npos);
  json saved = json::parse(file);
  EXPECT_EQ(saved["sessions"], (json{{sessionKey(token), kAnna}}));
  EXPECT_NEAR(saved["sessionUsed"][sessionKey(token)].get<double>(), nowMs(), 60000);

  EXPECT_EQ(sessionUser(token), findUser(kAnna));
  // What the file holds does not sign anyone in.
  EXPECT_EQ(sessionUser(sessionKey(token)), nullptr);
  EXPECT_EQ(sessionUser(""), nullptr);
  endSession(token);
  EXPECT_EQ(sessionUser(token), nullptr);
}

TEST_F(SessionTest, ClearTokensOfAnOlderVersionAreConvertedAtLoad) {
  std::string token = "0123456789abcdef0123456789abcdef0123456789abcdef";
  load({{token, kAnna}, {"", kAnna}});
  json saved = staffFile();
  // Written again at once, in the form an older version still reads: key -> user id.
  EXPECT_EQ(saved["sessions"], (json{{sessionKey(token), kAnna}}));
  EXPECT_EQ(test::readAll(dataPath(kStaffFile)).find(token), std::string::npos);
  EXPECT_TRUE(saved["sessionUsed"][sessionKey(token)].is_number_integer());
  MutexLock lock(store().mu);
  EXPECT_EQ(sessionUser(token), findUser(kAnna));  // nobody is signed out
}

TEST_F(SessionTest, SessionsUnusedForTheSetDaysEnd) {
  int64_t now = nowMs();
  std::string fresh(48, '1'), old(48, '2'), stale(48, '3'), unknownUse(48, '4'), week(48, '5');
  load({{sessionKey(fresh), kAnna},
        {sessionKey(old), kAnna},
        {sessionKey(stale), kAnna},
        {sessionKey(unknownUse), kAnna},
        {sessionKey(week), kAnna}},
       {{sessionKey(fresh), now - kDayMs / 2},
        {sessionKey(old), now - 89 * kDayMs},
        {sessionKey(stale), now - 91 * kDayMs},
        {sessionKey(week), now - 7 * kDayMs}});
  json saved = staffFile();
  EXPECT_FALSE(saved["sessions"].contains(sessionKey(stale)));  // dropped at load
  // A file an older version wrote has no times: its sessions count from the load.
  EXPECT_NEAR(saved["sessionUsed"][sessionKey(unknownUse)].get<double>(), now, 60000);

  MutexLock lock(store().mu);
  EXPECT_EQ(sessionUser(stale), nullptr);
  ASSERT_NE(sessionUser(old), nullptr);
  // A use a day or more after the recorded one is written down; a closer one is not.
  EXPECT_GE(staffFile()["sessionUsed"][sessionKey(old)].get<int64_t>(), now);
  ASSERT_NE(sessionUser(fresh), nullptr);
  EXPECT_EQ(staffFile()["sessionUsed"][sessionKey(fresh)], now - kDayMs / 2);

  test::SettingsScope fiveDays(Settings{.sessionDays = 5});
  EXPECT_NE(sessionUser(old), nullptr);  // just used
  EXPECT_NE(sessionUser(fresh), nullptr);
  EXPECT_EQ(sessionUser(week), nullptr);
  EXPECT_FALSE(store().staff.sessions.contains(sessionKey(week)));
}

TEST_F(SessionTest, FailedStaffWriteUndoesTheChange) {
  load(json::object());
  MutexLock lock(store().mu);
  std::string before = test::readAll(dataPath(kStaffFile));
  // A folder where the temporary file must go makes every write fail, even for root.
  std::filesystem::create_directory(dataPath(kStaffFile) + ".tmp");
  StaffChange change;
  ojson reply = openSession(*findUser(kAnna));
  findUser(kAnna)->name = "Другое имя";
  Response res;
  EXPECT_FALSE(saveStaff(change, res));
  EXPECT_EQ(res.status, 500);
  std::string err = json::parse(res.body)["error"];
  EXPECT_TRUE(err.starts_with("Не удалось записать файл сотрудников: open ")) << err;
  EXPECT_EQ(findUser(kAnna)->name, "Анна");
  EXPECT_EQ(sessionUser(reply["token"].get<std::string>()), nullptr);
  EXPECT_EQ(test::readAll(dataPath(kStaffFile)), before);
}

}  // namespace
}  // namespace kr
