/*
 * Runs a private copy of a desktop executable and talks to its local API. The constructor copies
 * the program and fixes its port and environment, start() launches it, and the request methods
 * need it running. A test may also spawn `exe` with `env` itself and store the child in `proc`,
 * which kill() and the destructor then act on.
 */
#include "tests/desktop_run.h"

#include <filesystem>

#include <gtest/gtest.h>

namespace kr::test {

DesktopRun::DesktopRun(const std::string& edition, std::vector<std::string> extraEnv) {
  exe = dir.file(edition);
  std::filesystem::copy_file(binDir() + "/" + edition, exe);
  env = {"KR_PORT=" + std::to_string(port), "HOME=" + home.path,
         "XDG_CONFIG_HOME=" + home.path + "/.config", "XDG_CACHE_HOME=" + home.path + "/.cache",
         // No window and no outside traffic unless a test asks for it.
         "DISPLAY=", "WAYLAND_DISPLAY=", "KR_TIME_TRACE_URL=http://127.0.0.1:9/cdn-cgi/trace",
         "KR_TIME_DATE_URL=http://127.0.0.1:9/", "KR_SAAS_BASE=http://127.0.0.1:9"};
  for (const std::string& e : extraEnv) {
    // Matching from the start with the '=' included lets "DISPLAY=:1" replace "DISPLAY=" and leave
    // "WAYLAND_DISPLAY=" in place.
    std::string name = e.substr(0, e.find('=') + 1);
    std::erase_if(env, [&](const std::string& d) { return d.starts_with(name); });
    env.push_back(e);
  }
  client = std::make_unique<httplib::Client>("127.0.0.1", port);
  client->set_read_timeout(40, 0);
}

DesktopRun::~DesktopRun() {
  kill();
}

void DesktopRun::start(std::vector<std::string> args) {
  args.insert(args.begin(), exe);
  proc = spawn(args, env, home.path);
  // On a timeout the test's message carries the program's error output.
  ASSERT_TRUE(waitForPort(port, 30)) << readAll(proc.err);
}

void DesktopRun::kill() {
  proc.kill();
}

httplib::Result DesktopRun::get(const std::string& path, const httplib::Headers& headers) {
  return client->Get(path, headers);
}

httplib::Result DesktopRun::post(const std::string& path, const nlohmann::json& body,
                                 const httplib::Headers& headers) {
  // A null body becomes empty text; postRaw sends its text unchanged, so it can also carry
  // malformed JSON.
  return postRaw(path, body.is_null() ? "" : body.dump(), headers);
}

httplib::Result DesktopRun::postRaw(const std::string& path, const std::string& body,
                                    const httplib::Headers& headers) {
  return client->Post(path, headers, body, "application/json");
}

std::string DesktopRun::settings() const {
  return readAll(file("Лавента - настройки.json"));
}

}  // namespace kr::test
