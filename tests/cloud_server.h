// A cloud server run as a real process on a loopback port with its own data folder.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "tests/test_util.h"

namespace kr::test {

using json = nlohmann::json;

struct CloudServer {
  explicit CloudServer(std::vector<std::string> extraEnv = {});
  ~CloudServer();

  // Runs `kalmorin-crm admin args…`; the exit code, its standard output in *out.
  int admin(const std::vector<std::string>& args, std::string* out = nullptr,
            const std::vector<std::string>& extraEnv = {});
  // Starts `serve` and waits for the port.
  void start();
  void kill();
  void restart();

  // A request with an optional session token; the reply or a failed result.
  httplib::Result call(const std::string& method, const std::string& path,
                       const std::string& token = "", const json& body = nullptr,
                       const httplib::Headers& headers = {});
  // Signs in and returns the session token (fails the test when refused).
  std::string login(const std::string& name, const std::string& password);
  // Creates a head with `admin` (restarting the server) and signs in.
  std::string headToken(const std::string& name = "Руководитель", const std::string& pass = "1234");

  std::string file(const std::string& name) const { return dir.file(name); }

  TempDir dir;
  int port = freePort();
  std::vector<std::string> env;
  Child proc;
  std::unique_ptr<httplib::Client> client;
};

// The decoded JSON body of a reply (null when it does not decode).
json body(const httplib::Result& r);

}  // namespace kr::test
