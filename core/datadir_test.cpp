#include "core/datadir.h"

#include <sys/stat.h>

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
  mode_t mask = umask(022);
  test::TempDir tmp;
  // A folder below a regular file can never be written, not even by root.
  test::writeText(tmp.file("file"), "x");
  std::string exeDir = tmp.file("file/bin");
  std::string cfg = tmp.file("config/deeper");
  EXPECT_EQ(chooseDataDir(exeDir, cfg), cfg + "/Лавента");
  EXPECT_TRUE(std::filesystem::is_directory(cfg + "/Лавента"));
  // Folders made here hold the data files: the owner's only, whatever the umask.
  for (const std::string& dir : {tmp.file("config"), cfg, cfg + "/Лавента"}) {
    struct stat st {};
    ASSERT_EQ(stat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700) << dir;
  }
  EXPECT_FALSE(test::exists(exeDir + "/.test-write"));
  EXPECT_FALSE(test::exists(cfg + "/Лавента/.test-write"));
  umask(mask);
}

}  // namespace
}  // namespace kr
