// A desktop run of the real executable: a copy of one edition in a temporary folder (which is
// then its data folder), its local API on a free loopback port, and HOME with the XDG
// configuration and cache folders in a second temporary folder.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "tests/test_util.h"

namespace kr::test {

struct DesktopRun {
  // `edition`: "kalmorin-crm" (client) or "kalmorin-crm-office".
  explicit DesktopRun(const std::string& edition = "kalmorin-crm-office",
                      std::vector<std::string> extraEnv = {});
  ~DesktopRun();

  // Starts the program with these arguments and waits for the local API.
  void start(std::vector<std::string> args = {"--background"});
  void kill();

  httplib::Result get(const std::string& path, const httplib::Headers& headers = {});
  httplib::Result post(const std::string& path, const nlohmann::json& body,
                       const httplib::Headers& headers = {});
  httplib::Result postRaw(const std::string& path, const std::string& body,
                          const httplib::Headers& headers = {});

  std::string file(const std::string& name) const { return dir.file(name); }
  std::string settings() const;  // the settings file's text

  TempDir dir, home;
  std::string exe;
  int port = freePort();
  std::vector<std::string> env;
  Child proc;
  std::unique_ptr<httplib::Client> client;
};

}  // namespace kr::test
