/*
 * Builds small data folders in temporary directories, copies them with copyDataFolder and compares
 * content, permissions and leftovers. One test covers a whole copy, one the refusals made before
 * anything is written, and one a failure midway. The last checks the journal's line cutting by
 * itself. No server writes during these tests, so the half-finished states are laid out by hand as
 * files.
 */
#include "core/data_copy.h"

#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "core/journal.h"
#include "core/store.h"
#include "tests/test_util.h"

namespace kr {
namespace {

// Masks off the file type bits, so the result compares directly with permissions such as 0600.
mode_t modeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 0777;
}

TEST(copyDataFolder, CopiesEveryFileButTemporariesAndTheJournalsHalfLine) {
  test::TempDir from, parent;
  std::filesystem::create_directories(from.file("Скриншоты"));
  std::filesystem::create_directories(from.file("Резервные копии"));
  test::writeText(from.file(kClientsFile), R"([{"id":"a","name":"Анна"}])");
  test::writeText(from.file(kStaffFile), R"({"users":[]})");
  test::writeText(from.file("Лавента - табель.json"), "{}");
  // The third line has no newline, as if the copy caught an append halfway.
  test::writeText(from.file(kJournalFile), "{\"t\":1}\n{\"t\":2}\n{\"t\":");
  test::writeText(from.file("Скриншоты/0123456789abcdef01234567.pdf"), "%PDF-1.7");
  test::writeText(from.file("Резервные копии/копия 2026-01-02.json"), "[]");
  test::writeText(from.file(std::string(kClientsFile) + ".tmp"), "[half");
  test::writeText(from.file("Скриншоты/x.pdf.tmp"), "%PD");

  std::string to = parent.file("копия");
  CopyCount count;
  ASSERT_TRUE(copyDataFolder(from.path, to, &count).isOk());
  // Five files from the list below plus the journal. The two temporary files do not count, and
  // nested files count once although the copy goes through the folders twice.
  EXPECT_EQ(count.files, 6u);
  for (const char* name :
       {kClientsFile, kStaffFile, "Лавента - табель.json", "Скриншоты/0123456789abcdef01234567.pdf",
        "Резервные копии/копия 2026-01-02.json"}) {
    EXPECT_EQ(test::readAll(to + "/" + name), test::readAll(from.file(name))) << name;
    EXPECT_EQ(modeOf(to + "/" + name), 0600u) << name;
  }
  EXPECT_EQ(test::readAll(to + "/" + kJournalFile), "{\"t\":1}\n{\"t\":2}\n");
  EXPECT_FALSE(test::exists(to + "/" + kClientsFile + ".tmp"));
  EXPECT_FALSE(test::exists(to + "/Скриншоты/x.pdf.tmp"));
  EXPECT_EQ(modeOf(to), 0700u);
  EXPECT_EQ(modeOf(to + "/Скриншоты"), 0700u);
  EXPECT_FALSE(test::exists(to + ".partial"));
}

TEST(copyDataFolder, RefusesAMissingSourceAndATakenDestination) {
  test::TempDir from, parent;
  test::writeText(from.file(kClientsFile), "[]");
  std::string taken = parent.file("taken"), half = parent.file("half");
  std::filesystem::create_directories(taken);
  // Only the partial folder exists here, as after an interrupted copy; that alone must be enough
  // for a refusal.
  std::filesystem::create_directories(half + ".partial");
  struct Case {
    std::string from, to;
  } cases[] = {{parent.file("none"), parent.file("new")}, {from.path, taken}, {from.path, half}};
  for (const Case& c : cases) {
    Status st = copyDataFolder(c.from, c.to);
    EXPECT_EQ(st.fault, Fault::badInput) << c.to;
  }
  // The source is checked before any folder is made, so a missing one leaves no trace at the
  // destination.
  EXPECT_FALSE(test::exists(parent.file("new")));
  EXPECT_FALSE(test::exists(taken + "/" + kClientsFile));
  EXPECT_FALSE(test::exists(half + "/" + kClientsFile));
  // A partial folder that was there beforehand is neither filled nor reused.
  EXPECT_FALSE(test::exists(half + ".partial/" + kClientsFile));
}

TEST(copyDataFolder, AFailedCopyLeavesNoFolderBehind) {
  test::TempDir from, parent;
  test::writeText(from.file(kStaffFile), "{}");
  // A clients "file" that cannot be read as one.
  std::filesystem::create_directories(from.file(kClientsFile));
  std::string to = parent.file("копия");
  // The path exists but cannot be read as a file, so the copy reports a storage fault instead of
  // passing over it as deleted since listing.
  EXPECT_EQ(copyDataFolder(from.path, to).fault, Fault::storage);
  EXPECT_FALSE(test::exists(to));
  // The partial folder had already been made when the clients file failed, so this checks the
  // removal.
  EXPECT_FALSE(test::exists(to + ".partial"));
}

TEST(wholeLines, CutsAfterTheLastNewline) {
  // The last newline is at index 3, so four characters stay. Without a newline nothing does.
  EXPECT_EQ(wholeLines("a\nb\nc"), "a\nb\n");
  EXPECT_EQ(wholeLines("a\n"), "a\n");
  EXPECT_EQ(wholeLines("half"), "");
  EXPECT_EQ(wholeLines(""), "");
}

}  // namespace
}  // namespace kr
