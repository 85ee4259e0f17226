#include "server/datadir.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "tests/test_util.h"

namespace kr {
namespace {

TEST(chooseDataDir, WritableExecutableFolderIsUsedAndProbeRemoved) {
  test::TempDir exe, cfg;
  EXPECT_EQ(chooseDataDir(exe.path, cfg.path), exe.path);
  EXPECT_FALSE(test::exists(exe.file(".test-write")));
  EXPECT_FALSE(test::exists(cfg.file("Лавента")));
}

TEST(chooseDataDir, UnwritableFolderFallsBackToConfigFolder) {
  test::TempDir tmp;
  // A folder below a regular file can never be written, not even by root.
  test::writeText(tmp.file("file"), "x");
  std::string exeDir = tmp.file("file/bin");
  std::string cfg = tmp.file("config/deeper");
  EXPECT_EQ(chooseDataDir(exeDir, cfg), cfg + "/Лавента");
  EXPECT_TRUE(std::filesystem::is_directory(cfg + "/Лавента"));
  EXPECT_FALSE(test::exists(exeDir + "/.test-write"));
  EXPECT_FALSE(test::exists(cfg + "/Лавента/.test-write"));
}

TEST(userConfigFolder, PrefersXdgConfigHome) {
  setenv("XDG_CONFIG_HOME", "/srv/cfg", 1);
  EXPECT_EQ(userConfigFolder(), "/srv/cfg");
  unsetenv("XDG_CONFIG_HOME");
  setenv("HOME", "/home/anna", 1);
  EXPECT_EQ(userConfigFolder(), "/home/anna/.config");
}

}  // namespace
}  // namespace kr
