#include "tests/test_util.h"
#include "core/tz.h"
#include "telegram/bot_notices.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <thread>

extern char** environ;

namespace kr::test {

namespace {
// Tests that run the program's parts in this process hear the same notices as the program.
BotNotices notices;
const bool noticesConnected = (setNotices(&notices), true);
}  // namespace

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::string tmpl = (fs::temp_directory_path() / "kr-test-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path, ec);
}

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void writeText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

bool exists(const std::string& path) {
  return fs::exists(path);
}

Child spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
            const std::string& captureDir) {
  static int serial = 0;
  Child c;
  int n = ++serial;
  c.out = captureDir + "/stdout-" + std::to_string(n);
  c.err = captureDir + "/stderr-" + std::to_string(n);
  // A variable given here replaces the inherited one: getenv finds the first entry of a name.
  auto named = [&env](const char* entry) {
    std::string_view e(entry);
    std::string_view name = e.substr(0, e.find('='));
    for (const std::string& s : env) {
      if (s.size() > name.size() && s.compare(0, name.size(), name) == 0 && s[name.size()] == '=') {
        return true;
      }
    }
    return false;
  };
  std::vector<std::string> envAll;
  for (char** e = environ; *e; e++) {
    if (!named(*e)) envAll.push_back(*e);
  }
  envAll.insert(envAll.end(), env.begin(), env.end());
  // Everything the child needs is made before the fork: in a test with threads of its own (a
  // fake server), one of them may hold the allocator's lock at that moment, and a child that
  // allocated would wait for it for ever. After the fork only system calls.
  std::vector<char*> a, en;
  for (const auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
  a.push_back(nullptr);
  for (const auto& s : envAll) en.push_back(const_cast<char*>(s.c_str()));
  en.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    int o = open(c.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int e = open(c.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(o, 1);
    dup2(e, 2);
    execve(a[0], a.data(), en.data());
    _exit(127);
  }
  c.pid = pid;
  return c;
}

int Child::wait(double seconds) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      pid = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill();
  return -1;
}

void Child::kill() {
  if (pid <= 0) return;
  ::kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  pid = -1;
}

std::string binDir() {
  return KR_BIN_DIR;
}

RouterServer::RouterServer(const Router& router, ServeOptions options)
    : server(router, std::move(options)) {
  if (!server.bind("127.0.0.1", 0)) throw std::runtime_error("cannot bind a loopback port");
  port = server.port();
  thread = std::thread([this] { server.run(); });
  waitForPort(port, 10);
}

RouterServer::~RouterServer() {
  server.stop();
  thread.join();
}

Settings settingsOf(const std::map<std::string, std::string>& vars) {
  return readSettings(
      [&](const char* name) {
        auto it = vars.find(name);
        return it == vars.end() ? std::string() : it->second;
      },
      nowMs());
}

}  // namespace kr::test
