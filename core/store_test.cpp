/*
 * Runs the store against real files in a data folder and compares what memory holds, what the
 * files contain and which revision number results. A test typically prepares files, calls
 * loadStore, takes the store lock, changes clients through the member functions and commits.
 * loadStore takes the lock itself and the lock is not recursive, so it has to run before the
 * MutexLock or after that lock's scope has closed. Later tests cover backups, unreadable files,
 * the first avatar and file permissions.
 */
#include "core/store.h"

#include <sys/stat.h>

#include <filesystem>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "core/backup.h"
#include "core/client_merge.h"
#include "core/datadir.h"
#include "core/tz.h"
#include "server/store_reply.h"
#include "tests/test_util.h"

namespace kr {
namespace {

namespace fs = std::filesystem;

std::string todaysBackup() {
  return dataPath(kBackupFolder) + "/копия " + localDate(nowMs()) + ".json";
}

// Lists whatever lies in the backup folder, copies or not, so counts made from it include
// unrelated files. Directory iteration has no defined order, hence the sort.
std::vector<std::string> backupNames() {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dataPath(kBackupFolder))) {
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

struct StoreTest : ::testing::Test, test::DataDirFixture {};

// The list as memory holds it, in the file's form.
std::string inMemory(const ClientList& list) {
  // Iterating yields parsed records, which are encoded afresh here. Comparing the result with
  // clientsJSON(), joined from the encodings kept per record, shows whether a kept encoding has
  // drifted from its record.
  std::vector<json> all;
  for (const json& c : list) all.push_back(c);
  return encodeClients(all);
}

TEST_F(StoreTest, EmptyStartThenFirstClientCreatesFileAndBackup) {
  loadStore();
  MutexLock lock(store().mu);
  EXPECT_TRUE(store().clients().empty());
  EXPECT_TRUE(fs::is_directory(dataPath(kBackupFolder)));
  EXPECT_EQ(store().clientsJSON(), "[]");

  // The keys are given as name, id but expected as id, name, since the file sorts them. The record
  // is stamped with takenRev_ + 1 before the write, and the successful write sets rev to that same
  // number, so "ver" equals store().rev afterwards.
  store().appendClient(json{{"name", "Анна"}, {"id", "a1b2c3d4e5f6"}});
  ASSERT_TRUE(commitStore().isOk());
  std::string bytes = test::readAll(dataPath(kClientsFile));
  EXPECT_EQ(bytes,
            R"([{"id":"a1b2c3d4e5f6","name":"Анна","ver":)" + std::to_string(store().rev) + "}]");
  EXPECT_EQ(test::readAll(todaysBackup()), bytes);
}

TEST_F(StoreTest, ClientsFileIsCompactSortedWithPlainIntegers) {
  json c = json::parse(R"({"zeta":1,"Name":"B","created":1740000000000,"price":"1 500,50",
      "extras":[{"name":"виза","amount":"50"}],"leadNew":true,"rate":1.5,"ä":0})");
  // Ascending byte order puts "Name" before "created", as capitals precede small letters in ASCII,
  // and "ä" after "zeta", as its UTF-8 bytes lie above ASCII. The millisecond value must stay a
  // plain integer with no exponent, and an empty record still encodes as {}.
  EXPECT_EQ(encodeClients({c, json::object()}),
            R"([{"Name":"B","created":1740000000000,"extras":[{"amount":"50","name":"виза"}],)"
            R"("leadNew":true,"price":"1 500,50","rate":1.5,"zeta":1,"ä":0},{}])");
}

TEST_F(StoreTest, RevStartsAtLoadTimeAndRisesOnlyOnSuccessfulCommit) {
  int64_t before = nowMs();
  loadStore();
  MutexLock lock(store().mu);
  EXPECT_GE(store().rev, before);
  EXPECT_LE(store().rev, nowMs());
  int64_t r0 = store().rev;
  // A commit with nothing changed still writes the file and takes a new number: writePending
  // increments takenRev_ unconditionally.
  ASSERT_TRUE(commitStore().isOk());
  EXPECT_EQ(store().rev, r0 + 1);

  // A folder where the temporary file must go makes every write fail, even for root.
  fs::create_directory(dataPath(kClientsFile) + ".tmp");
  // Stamped r0 + 2, the number of the next write. When that write fails with no further change
  // made meanwhile, takenRev_ drops back to r0 + 1, so the retry uses r0 + 2 again and the stamp
  // stays true.
  store().appendClient(json{{"name", "Новый"}});
  Request req;
  Response res;
  Call call{req, res};
  EXPECT_FALSE(commit(call));
  EXPECT_EQ(res.status, 500);
  json body = json::parse(res.body);
  EXPECT_TRUE(body["error"].get<std::string>().starts_with("Не удалось записать файл данных: "));
  EXPECT_EQ(store().rev, r0 + 1);
  EXPECT_EQ(store().clients().size(), 1u);  // the change stays in memory for the next commit
  EXPECT_EQ(test::readAll(dataPath(kClientsFile)), "[]");

  // A raised revision must not claim the unwritten change: it is written first.
  fs::remove(dataPath(kClientsFile) + ".tmp");
  // The failed write left dirty_ set, so raiseRev goes through commit instead of just counting up.
  // Otherwise a page could sync to r0 + 2 and never be told of the record stamped with that
  // number.
  ASSERT_TRUE(store().raiseRev().isOk());
  EXPECT_EQ(store().rev, r0 + 2);
  // Stamped with the revision of the write that finally carried it.
  std::string written = R"([{"name":"Новый","ver":)" + std::to_string(r0 + 2) + "}]";
  EXPECT_EQ(test::readAll(dataPath(kClientsFile)), written);
  // With nothing unwritten, raising the revision leaves the file alone.
  fs::remove(dataPath(kClientsFile));
  // dirty_ is now false, so only the number moves. The file was deleted beforehand so that a write
  // would show by bringing it back.
  ASSERT_TRUE(store().raiseRev().isOk());
  EXPECT_EQ(store().rev, r0 + 3);
  EXPECT_FALSE(test::exists(dataPath(kClientsFile)));
  EXPECT_EQ(store().clientsJSON(), written);
}

// Saves from many threads at once: each returns only once the file holds its change, saves that
// meet a write under way share the next one, and a failed write fails every save it held.
TEST_F(StoreTest, ConcurrentSavesShareWritesAndEachWaitsForItsOwn) {
  loadStore();
  {
    // A list big enough that a write takes a while.
    MutexLock lock(store().mu);
    std::vector<json> list;
    for (int i = 0; i < 3000; i++) {
      list.push_back(json{{"id", "c" + std::to_string(i)}, {"notes", std::string(300, 'x')}});
    }
    // importClients strips versions and does not stamp, so these 3000 records carry no "ver"; only
    // the records that the threads append get one.
    store().importClients(std::move(list));
    ASSERT_TRUE(commitStore().isOk());
  }
  auto saveFromThreads = [](int threads, int each, const std::string& tag) {
    std::vector<std::string> failures;
    std::mutex failuresMu;
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; t++) {
      // t is captured by value because the loop goes on changing it; the other captures are
      // references, valid because the threads are joined before the lambda returns.
      pool.emplace_back([&, t] {
        for (int k = 0; k < each; k++) {
          std::string id = tag + std::to_string(t) + "-" + std::to_string(k);
          // Taken anew for each save. commit lets the lock go during the file write, which is when
          // other threads can append their records and queue for the next write.
          MutexLock lock(store().mu);
          store().appendClient(json{{"id", id}});
          Status st = commitStore();
          std::string problem;
          if (!st.isOk()) {
            // Another thread's write may already be under way, but records are only added here, so
            // a later file contains this id as well.
            problem = id + ": " + st.message;
          } else if (test::readAll(dataPath(kClientsFile)).find("\"" + id + "\"") ==
                     std::string::npos) {
            problem = id + ": acknowledged before it was written";
          }
          if (!problem.empty()) {
            std::lock_guard<std::mutex> g(failuresMu);
            failures.push_back(problem);
          }
        }
      });
    }
    for (std::thread& t : pool) t.join();
    return failures;
  };

  int64_t before = 0;
  {
    MutexLock lock(store().mu);
    before = store().rev;
  }
  std::vector<std::string> failures = saveFromThreads(16, 4, "ok");
  // The streamed message is evaluated only when the expectation fails, so front() is not called on
  // an empty vector.
  EXPECT_TRUE(failures.empty()) << failures.front();
  {
    MutexLock lock(store().mu);
    EXPECT_EQ(store().clients().size(), 3000u + 64u);
    // Each successful write raises rev by one, so the difference is the number of writes. 16
    // threads with 4 saves make 64 saves; fewer than 64 writes means that some were shared.
    EXPECT_LT(store().rev - before, 64) << "every save made its own write";
    EXPECT_GT(store().rev, before);
    EXPECT_EQ(test::readAll(dataPath(kClientsFile)), store().clientsJSON());
    EXPECT_EQ(store().clientsJSON(), inMemory(store().clients()));
    // Each record carries the revision of the write that held it, none beyond the last.
    for (const json& c : store().clients()) EXPECT_LE(clientVer(c), store().rev);
    before = store().rev;
  }

  fs::create_directory(dataPath(kClientsFile) + ".tmp");
  failures = saveFromThreads(8, 1, "lost");
  EXPECT_EQ(failures.size(), 8u);
  fs::remove(dataPath(kClientsFile) + ".tmp");
  MutexLock lock(store().mu);
  // rev moves only when a write succeeds. takenRev_ may have run ahead, since a change made during
  // a failing write is already stamped with the number after it.
  EXPECT_EQ(store().rev, before);
  // No new change is made: this commit carries the eight records whose saves failed but which
  // stayed in memory.
  ASSERT_TRUE(commitStore().isOk());
  std::string file = test::readAll(dataPath(kClientsFile));
  for (int t = 0; t < 8; t++) {
    EXPECT_NE(file.find("\"lost" + std::to_string(t) + "-0\""), std::string::npos) << t;
  }
}

TEST_F(StoreTest, KeptEncodingsFollowEveryChange) {
  loadStore();
  MutexLock lock(store().mu);
  // The "ver" of 7 must vanish on import. The history restarts at nextRev(), which is the revision
  // the commit below reaches.
  store().importClients(
      {json{{"id", "a"}, {"name", "A"}, {"ver", 7}}, json{{"id", "b"}, {"name", "B"}}});
  ASSERT_TRUE(commitStore().isOk());
  std::string v = std::to_string(store().rev + 1);
  store().appendClient(json{{"id", "c"}, {"name", "C"}});
  // Positions are looked up right before use because erasing shifts them. "b" has no version yet,
  // so its old encoding is remembered under version 0, which is what clientVersion("b", 0) asks
  // for later.
  store().replaceClient(static_cast<size_t>(store().findClient("b")),
                        json{{"id", "b"}, {"name", "Б"}, {"n", 2}});
  store().eraseClient(static_cast<size_t>(store().findClient("a")));
  EXPECT_EQ(store().findClient("zzz"), -1);
  ASSERT_TRUE(commitStore().isOk());
  std::string expected =
      R"([{"id":"b","n":2,"name":"Б","ver":)" + v + R"(},{"id":"c","name":"C","ver":)" + v + "}]";
  EXPECT_EQ(inMemory(store().clients()), expected);
  EXPECT_EQ(test::readAll(dataPath(kClientsFile)), expected);
  EXPECT_EQ(store().clientsJSON(), expected);
  // The version before the change is kept for merging saves made from it (imported: none).
  EXPECT_EQ(store().clientVersion("b", 0), (json{{"id", "b"}, {"name", "B"}}));
  // rev - 1 is the revision of the import's commit, the oldest one the history can answer from.
  // Both remaining records were stamped after it, so the delta equals the whole list, plus the
  // removed "a".
  auto delta = store().clientsSince(store().rev - 1);
  ASSERT_TRUE(delta);
  EXPECT_EQ(delta->changedJSON, expected);
  EXPECT_EQ(delta->deleted, std::vector<std::string>{"a"});
  EXPECT_FALSE(store().clientsSince(store().rev - 2));  // from before the import
}

TEST_F(StoreTest, SameDayCommitsKeepOneBackupWithLaterContent) {
  loadStore();
  MutexLock lock(store().mu);
  store().importClients({json{{"name", "A"}}});
  ASSERT_TRUE(commitStore().isOk());
  store().appendClient(json{{"name", "B"}});
  ASSERT_TRUE(commitStore().isOk());
  EXPECT_EQ(backupNames().size(), 1u);
  EXPECT_EQ(test::readAll(todaysBackup()),
            R"([{"name":"A"},{"name":"B","ver":)" + std::to_string(store().rev) + "}]");
}

TEST_F(StoreTest, BackupsArePrunedToSixtyOldestFirst) {
  loadStore();
  fs::path folder = dataPath(kBackupFolder);
  // Using 28 days per month keeps each date valid: i = 1 gives 2020-01-01, 29 gives 2020-02-01 and
  // 61 gives 2020-03-05. Today's copy makes 62, so pruning to 60 must remove exactly the first
  // two.
  for (int i = 1; i <= 61; i++) {
    char name[64];
    std::snprintf(name, sizeof name, "копия 2020-%02d-%02d.json", (i - 1) / 28 + 1,
                  (i - 1) % 28 + 1);
    test::writeText((folder / name).string(), "[]");
  }
  test::writeText((folder / "заметка.txt").string(), "не копия");
  MutexLock lock(store().mu);
  ASSERT_TRUE(commitStore().isOk());
  auto names = backupNames();
  EXPECT_EQ(names.size(), 61u);  // 60 copies and the unrelated file
  EXPECT_FALSE(test::exists((folder / "копия 2020-01-01.json").string()));
  EXPECT_FALSE(test::exists((folder / "копия 2020-01-02.json").string()));
  EXPECT_TRUE(test::exists((folder / "копия 2020-01-03.json").string()));
  EXPECT_TRUE(test::exists(todaysBackup()));
  EXPECT_TRUE(test::exists((folder / "заметка.txt").string()));
}

TEST_F(StoreTest, LegacyCountReadsFileDirectly) {
  struct Case {
    const char* text;
    // An object is valid JSON but not an array, so it counts 0; the cut-off array and the plain
    // text are already refused by acceptJSON.
    size_t count;
  } cases[] = {{"[{},{}]", 2}, {"[]", 0}, {"{\"a\":1}", 0}, {"[{", 0}, {"не json", 0}};
  EXPECT_EQ(legacyCount(), 0u);  // missing file
  for (const Case& c : cases) {
    test::writeText(dataPath(kClientsFile), c.text);
    EXPECT_EQ(legacyCount(), c.count) << c.text;
  }
}

TEST_F(StoreTest, BrokenClientsFileIsKeptAndNotOverwritten) {
  std::string broken = "[{\"name\":\"Анна\"},";
  test::writeText(dataPath(kClientsFile), broken);
  loadStore();
  MutexLock lock(store().mu);
  EXPECT_TRUE(store().clients().empty());
  std::string kept;
  for (const auto& e : fs::directory_iterator(dataDir)) {
    std::string name = e.path().filename().string();
    // The ending after ".broken-" is not fixed, so the kept file is found by its prefix.
    if (name.starts_with(std::string(kClientsFile) + ".broken-")) kept = e.path().string();
  }
  ASSERT_FALSE(kept.empty());
  EXPECT_EQ(test::readAll(kept), broken);
  // This commit writes the empty list under the usual name; the kept copy must not change with it.
  ASSERT_TRUE(commitStore().isOk());
  EXPECT_EQ(test::readAll(kept), broken);
}

TEST_F(StoreTest, FirstHeadGetsBuiltInAvatarOnce) {
  UsersFile f;
  User late{"bbbbbbbbbb", "Борис", "admin", "", "", 2000};
  User agent{"cccccccccc", "Вера", "agent", "", "", 500};
  User first{"aaaaaaaaaa", "Анна", "admin", "", "", 1000};
  // The head created at 2000 comes first in the list and the agent created at 500 is the oldest
  // account, so only a choice by both role and creation time picks the one from 1000.
  f.users = {late, agent, first};
  test::writeText(dataPath(kStaffFile), encodeUsersFile(f));
  loadStore();
  {
    MutexLock lock(store().mu);
    EXPECT_EQ(findUser("aaaaaaaaaa")->avatar, "kalm");
    EXPECT_EQ(findUser("bbbbbbbbbb")->avatar, "");
    EXPECT_EQ(findUser("cccccccccc")->avatar, "");
    EXPECT_TRUE(store().staff.avaInit);
    findUser("aaaaaaaaaa")->avatar = "";  // the head clears it
    ASSERT_TRUE(saveUsers().isOk());
  }
  // The second load reads avaInit as true from the staff file and returns early, so the cleared
  // avatar is not filled in again.
  loadStore();
  MutexLock lock(store().mu);
  EXPECT_EQ(findUser("aaaaaaaaaa")->avatar, "");
}

// Gives the permission bits without the file type, or -1 when stat fails, which matches no
// expected mode.
int modeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
}

TEST_F(StoreTest, DataFilesAndFoldersAreTheOwnersOnly) {
  // With this mask an ordinarily created file would come out as 0644, so a 0600 found below must
  // have been set by the store's own code.
  mode_t mask = ::umask(022);
  // What an older version left: everything readable to every user of the computer.
  std::string journal = dataPath("Лавента - журнал.jsonl");
  std::string scans = dataPath("Скриншоты");
  std::string oldCopy = dataPath(kBackupFolder) + "/копия 2020-01-01.json";
  for (const std::string& dir : {dataPath(kBackupFolder), scans}) {
    fs::create_directory(dir);
    ::chmod(dir.c_str(), 0755);
  }
  for (const std::string& file : {dataPath(kClientsFile), dataPath(kStaffFile), journal, oldCopy}) {
    test::writeText(file, file == dataPath(kStaffFile) ? "{}" : "[]");
    ::chmod(file.c_str(), 0644);
  }
  loadStore();
  for (const std::string& file : {dataPath(kClientsFile), dataPath(kStaffFile), journal}) {
    EXPECT_EQ(modeOf(file), 0600) << file;
  }
  EXPECT_EQ(modeOf(dataPath(kBackupFolder)), 0700);
  EXPECT_EQ(modeOf(scans), 0700);

  MutexLock lock(store().mu);
  store().appendClient(json{{"name", "Анна"}});
  ASSERT_TRUE(commitStore().isOk());
  ASSERT_TRUE(saveUsers().isOk());
  // Checked again after saving, because the modes corrected at load say nothing about files
  // written later, such as today's backup.
  for (const std::string& file : {dataPath(kClientsFile), dataPath(kStaffFile), todaysBackup()}) {
    EXPECT_EQ(modeOf(file), 0600) << file;
  }
  ::umask(mask);
}

TEST_F(StoreTest, NoHeadLeavesAvatarRuleForLater) {
  UsersFile f;
  f.users = {User{"cccccccccc", "Вера", "agent", "", "", 500}};
  test::writeText(dataPath(kStaffFile), encodeUsersFile(f));
  loadStore();
  MutexLock lock(store().mu);
  // With no head, initFirstAvatar returns before setting the flag or saving, so the rule can still
  // apply at a later load once a head exists.
  EXPECT_FALSE(store().staff.avaInit);
  EXPECT_EQ(test::readAll(dataPath(kStaffFile)), encodeUsersFile(f));
}

}  // namespace
}  // namespace kr
