/*
 * Checks that writeAtomic replaces a file whole or not at all. One test forks a child that
 * rewrites the same file without pause, kills it at varying moments and parses what is left; the
 * other starts from a stale temporary file and checks content, mode and the error for a missing
 * folder.
 */
#include "core/files.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/test_util.h"

namespace kr {
namespace {

// A JSON document whose size changes with n, so torn writes would show.
std::string document(int n) {
  nlohmann::json list = nlohmann::json::array();
  // Between 50 entries (n % 7 is 0) and 2450 (n % 7 is 6).
  for (int i = 0; i < 50 + (n % 7) * 400; i++)
    list.push_back({{"n", n}, {"i", i}, {"name", "Клиент"}});
  return list.dump();
}

TEST(writeAtomic, KilledWriterLeavesOldOrNewFile) {
  test::TempDir dir;
  std::string path = dir.file("Лавента - данные.json");
  ASSERT_TRUE(writeAtomic(path, document(0)).isOk());
  std::mt19937 rng(42);
  for (int round = 0; round < 40; round++) {
    pid_t pid = fork();
    // The child never leaves this loop, so it cannot run on into the parent's checks; only the
    // kill ends it.
    if (pid == 0) {
      for (int n = 1;; n++) (void)writeAtomic(path, document(n));
    }
    // Waits 1 to 21 ms, so the kills land at different stages of a write.
    usleep(1000 + rng() % 20000);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    std::string text = test::readAll(path);
    auto j = nlohmann::json::parse(text, nullptr, false);
    ASSERT_FALSE(j.is_discarded()) << "round " << round << ", " << text.size() << " bytes";
    ASSERT_TRUE(j.is_array());
    ASSERT_FALSE(j.empty());
  }
}

TEST(writeAtomic, ReplacesContentWithGivenModeAndReportsErrors) {
  test::TempDir dir;
  std::string path = dir.file("a.json");
  // Opening an existing file does not apply the mode passed to open, so 0600 below depends on the
  // explicit fchmod.
  test::writeText(path + ".tmp", "stale");
  chmod((path + ".tmp").c_str(), 0644);
  ASSERT_TRUE(writeAtomic(path, "new", 0600).isOk());
  EXPECT_EQ(test::readAll(path), "new");
  EXPECT_FALSE(test::exists(path + ".tmp"));
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600);
  Status missing = writeAtomic(dir.file("missing/b.json"), "x");
  EXPECT_EQ(missing.fault, Fault::storage);
  EXPECT_NE(missing.message, "");
}

}  // namespace
}  // namespace kr
