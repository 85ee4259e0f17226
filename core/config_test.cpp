/*
 * Checks the settings file's exact text, how tolerant its decoding is, the edition rule, and the
 * round trip through a real file. The first tests work on plain Config values. The last two use a
 * temporary data directory and the shared run record, so they follow the same locking rule as the
 * program: hold the mutex around the record and around saving, but not around loading.
 */
#include "core/config.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "core/datadir.h"
#include "tests/test_util.h"

namespace kr {
namespace {

TEST(encodeConfig, EmptyTokensAndNoTunnelLeaveOnlyModeAndServer) {
  Config c;
  c.mode = "agent";
  c.server = "192.168.1.5:47816";
  EXPECT_EQ(encodeConfig(c), "{\n  \"mode\": \"agent\",\n  \"server\": \"192.168.1.5:47816\"\n}");
}

TEST(encodeConfig, FullRecordKeepsFieldOrder) {
  Config c{"server", "", "123:abc", true, "cf-tok", "crm.example.uz"};
  EXPECT_EQ(
      encodeConfig(c),
      "{\n  \"mode\": \"server\",\n  \"server\": \"\",\n  \"tgToken\": \"123:abc\",\n"
      "  \"tunnel\": true,\n  \"cfToken\": \"cf-tok\",\n  \"cfDomain\": \"crm.example.uz\"\n}");
  // Config has no equality operator here, so the two records are compared through their encoded
  // text.
  Config back = decodeConfig(encodeConfig(c));
  EXPECT_EQ(encodeConfig(back), encodeConfig(c));
}

TEST(decodeConfig, BadInputLeavesFieldsEmpty) {
  EXPECT_EQ(decodeConfig("{\"mode\": \"server\"").mode, "");  // cut off
  EXPECT_EQ(decodeConfig("[1]").mode, "");
  // Wrong types cost only their own fields: the number and the string are dropped, while the valid
  // server between them is kept.
  Config c = decodeConfig(R"({"mode": 5, "server": "10.0.0.2:47816", "tunnel": "yes"})");
  EXPECT_EQ(c.mode, "");
  EXPECT_EQ(c.server, "10.0.0.2:47816");
  EXPECT_FALSE(c.tunnel);
}

TEST(applyEdition, OnlyClientEditionDiscardsServerMode) {
  struct Case {
    const char* mode;
    const char* edition;
    bool cleared;
  } cases[] = {{"server", "client", true},
               {"server", "office", false},
               {"agent", "client", false},
               {"", "client", false}};
  // The token shows whether the whole record was emptied or just the mode: it goes only in the
  // server and client pair.
  for (const Case& k : cases) {
    Config c{k.mode, "x:1", "tok", true, "", ""};
    EXPECT_EQ(applyEdition(&c, k.edition), k.cleared) << k.mode << " " << k.edition;
    EXPECT_EQ(c.mode, k.cleared ? "" : k.mode);
    EXPECT_EQ(c.tgToken, k.cleared ? "" : "tok");
  }
}

TEST(saveConfig, WritesOwnerOnlyFileThatLoadsBack) {
  test::DataDirFixture fx;
  Owned<RunConfig> fresh;
  MutexLock lock(runConfig().mu);
  runConfig().config = Config{"server", "", "123:secret", false, "", ""};
  ASSERT_TRUE(saveConfig().isOk());
  std::string path = dataPath(kSettingsFile);
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600);
  EXPECT_EQ(test::readAll(path), encodeConfig(runConfig().config));
  EXPECT_FALSE(test::exists(path + ".tmp"));

  // Emptied so that the values checked below can come only from the file.
  runConfig().config = Config{};
  // loadConfig takes this mutex itself, so it has to be free during the call.
  lock.unlock();
  loadConfig();
  lock.lock();
  EXPECT_EQ(runConfig().config.mode, "server");
  EXPECT_EQ(runConfig().config.tgToken, "123:secret");
}

TEST(loadConfig, ServerModeInClientEditionClearsMemoryNotFile) {
  test::DataDirFixture fx;
  std::string text = "{\n  \"mode\": \"server\",\n  \"server\": \"\"\n}";
  test::writeText(dataPath(kSettingsFile), text);
  Owned<RunConfig> fresh;
  loadConfig();
  MutexLock lock(runConfig().mu);
  applyEdition(&runConfig().config, "client");
  EXPECT_EQ(runConfig().config.mode, "");
  // applyEdition changes the record alone; the file would lose its mode only through a later
  // saveConfig.
  EXPECT_EQ(test::readAll(dataPath(kSettingsFile)), text);
}

}  // namespace
}  // namespace kr
