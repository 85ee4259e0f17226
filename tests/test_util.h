// Helpers shared by the tests: temporary folders, free ports, child processes, files.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/datadir.h"
#include "core/in_use.h"
#include "core/settings.h"
#include "core/store.h"
#include "server/http_server.h"
#include "tests/net_util.h"

namespace kr::test {

// A fresh folder under the system's temporary folder, removed with everything in it.
struct TempDir {
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string path;
  std::string file(const std::string& name) const { return path + "/" + name; }
};

// Puts settings in force for code run in this process and the earlier ones back on leaving.
struct SettingsScope {
  explicit SettingsScope(Settings s) : saved_(settings()) { installSettings(std::move(s)); }
  ~SettingsScope() { installSettings(saved_); }
  SettingsScope(const SettingsScope&) = delete;
  SettingsScope& operator=(const SettingsScope&) = delete;

 private:
  Settings saved_;
};

// The settings an environment holding just these variables gives.
Settings settingsOf(const std::map<std::string, std::string>& vars);

// Points the process's data directory at a fresh temporary folder for one test, with a fresh
// store over it made current.
struct DataDirFixture {
  DataDirFixture() { dataDir = dir.path; }
  // A new store over the data folder, as after a restart: everything is read from the files
  // again on first use.
  void reopen() {
    use.reset();
    fresh = std::make_unique<Store>();
    use = std::make_unique<StoreInUse>(*fresh);
  }
  TempDir dir;
  std::unique_ptr<Store> fresh = std::make_unique<Store>();
  std::unique_ptr<StoreInUse> use = std::make_unique<StoreInUse>(*fresh);
};

std::string readAll(const std::string& path);
void writeText(const std::string& path, const std::string& text);
bool exists(const std::string& path);

// A child process with its standard output and error captured to files.
struct Child {
  int pid = -1;
  std::string out, err;  // paths of the captured streams
  // Waits up to `seconds` for the exit; the exit code, or -1 when it did not end (it is killed).
  int wait(double seconds);
  void kill();
};
// Starts argv[0] with the environment plus `env` ("NAME=value" items, which replace inherited
// variables of the same name).
Child spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
            const std::string& captureDir);

// Serves a router on a free loopback port the way the programs serve theirs, until destroyed.
struct RouterServer {
  explicit RouterServer(const Router& router, ServeOptions options = {});
  ~RouterServer();
  RouterServer(const RouterServer&) = delete;
  RouterServer& operator=(const RouterServer&) = delete;
  HttpServer server;
  int port = 0;
  std::thread thread;
};

// Folder of the built executables.
std::string binDir();

}  // namespace kr::test
