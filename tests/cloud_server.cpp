/*
 * Runs the server executable as a child process and talks to it over HTTP. The constructor only
 * prepares the environment and the client, so nothing answers until start() or headToken(). Both
 * `serve` and `admin` get the same environment and data folder, which is how a head made by
 * admin() reaches the next start(). kill() leaves the folder alone, so data carries over a
 * restart.
 */
#include "tests/cloud_server.h"

#include <gtest/gtest.h>

namespace kr::test {

CloudServer::CloudServer(std::vector<std::string> extraEnv) {
  env = {"KR_DATA=" + dir.path, "KR_LISTEN=127.0.0.1:" + std::to_string(port),
         // The clock's outside pages are never reached from tests: a closed loopback port.
         "KR_TIME_TRACE_URL=http://127.0.0.1:9/cdn-cgi/trace", "KR_TIME_DATE_URL=http://127.0.0.1:9/"};
  // A later setting of the same name replaces the default: getenv would read the first one.
  for (const std::string& e : extraEnv) {
    // The name keeps its '=', so a setting replaces only its exact namesake. Each entry needs an
    // '=': without one npos + 1 is 0, and the empty prefix matches every setting.
    std::string name = e.substr(0, e.find('=') + 1);
    std::erase_if(env, [&](const std::string& d) { return d.starts_with(name); });
    env.push_back(e);
  }
  client = std::make_unique<httplib::Client>("127.0.0.1", port);
  client->set_read_timeout(30, 0);
}

CloudServer::~CloudServer() { kill(); }

int CloudServer::admin(const std::vector<std::string>& args, std::string* out,
                       const std::vector<std::string>& extraEnv) {
  std::vector<std::string> argv = {binDir() + "/kalmorin-crm", "admin"};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> e = env;
  // Goes into this run's copy only; a later start() does not see it.
  e.insert(e.end(), extraEnv.begin(), extraEnv.end());
  Child c = spawn(argv, e, dir.path);
  int code = c.wait(60);
  if (out) *out = readAll(c.out);
  return code;
}

void CloudServer::start() {
  proc = spawn({binDir() + "/kalmorin-crm", "serve"}, env, dir.path);
  // A fatal assertion leaves only start() itself: restart() and headToken() carry on after it.
  ASSERT_TRUE(waitForPort(port, 30)) << readAll(proc.err);
}

void CloudServer::kill() { proc.kill(); }

void CloudServer::restart() {
  kill();
  start();
}

httplib::Result CloudServer::call(const std::string& method, const std::string& path,
                                  const std::string& token, const json& body,
                                  const httplib::Headers& headers) {
  httplib::Headers h = headers;
  if (!token.empty()) h.emplace("X-Token", token);
  // A null body is sent as empty text, not as the word "null".
  std::string text = body.is_null() ? "" : body.dump();
  if (method == "GET") return client->Get(path, h);
  if (method == "DELETE") return client->Delete(path, h, text, "application/json");
  if (method == "PUT") return client->Put(path, h, text, "application/json");
  // Any method name not matched above is sent as POST.
  return client->Post(path, h, text, "application/json");
}

std::string CloudServer::login(const std::string& name, const std::string& password) {
  auto r = call("POST", "/api/login", "", {{"name", name}, {"password", password}});
  EXPECT_TRUE(r && r->status == 200) << (r ? r->body : "no reply");
  return r ? body(r).value("token", "") : "";
}

std::string CloudServer::headToken(const std::string& name, const std::string& pass) {
  // The running server reads the staff file only at start.
  kill();
  std::string out;
  EXPECT_EQ(admin({name, pass}, &out), 0) << out;
  start();
  return login(name, pass);
}

json body(const httplib::Result& r) {
  // No reply gives null, while malformed text gives a discarded value, for which is_null() is
  // false.
  if (!r) return nullptr;
  return json::parse(r->body, nullptr, false);
}

}  // namespace kr::test
