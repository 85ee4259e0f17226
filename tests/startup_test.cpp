// The desktop run as a real process: the local listener and the second-instance rule.
#include <filesystem>

#include <gtest/gtest.h>
#include <httplib.h>

#include "tests/test_util.h"

namespace kr {
namespace {

namespace fs = std::filesystem;

// Copies a built program into a temporary folder and runs it there, so its files stay apart from
// those of other tests. Starts from one Desktop share the folder and the port, which is what makes
// a later start a second instance. A test waits until the port answers before it goes on, then
// judges by exit codes, captured output and files.
struct Desktop {
  test::TempDir dir;  // the executable's folder, hence its data folder
  std::string exe;
  int port = test::freePort();
  explicit Desktop(const char* name = "kalmorin-crm-office") {
    exe = dir.file(name);
    fs::copy_file(test::binDir() + "/" + name, exe);
  }
  test::Child start(std::vector<std::string> args) {
    args.insert(args.begin(), exe);
    return test::spawn(args, {"KR_PORT=" + std::to_string(port), "DISPLAY=", "WAYLAND_DISPLAY="},
                       dir.path);
  }
};

TEST(desktopStart, SecondInstanceOpensFirstOnesWindowAndEnds) {
  Desktop d;
  test::Child first = d.start({"--background"});
  ASSERT_TRUE(test::waitForPort(d.port, 20)) << test::readAll(first.err);

  httplib::Client cli("127.0.0.1", d.port);
  auto res = cli.Get("/anything");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 404);
  EXPECT_EQ(res->body, "404 page not found\n");

  test::Child quiet = d.start({"--background"});
  // wait() returns -1 after killing a process that overstays, so 0 means that this one ended by
  // itself within 20 seconds.
  EXPECT_EQ(quiet.wait(20), 0);
  EXPECT_EQ(test::readAll(quiet.out), "");

  test::Child shown = d.start({});
  EXPECT_EQ(shown.wait(20), 0);
  // Without --background the second start prints the first one's address; the quiet start above
  // printed nothing.
  EXPECT_NE(test::readAll(shown.out).find("http://127.0.0.1:" + std::to_string(d.port) + "/"),
            std::string::npos);

  EXPECT_FALSE(test::exists(d.dir.file(".test-write")));
  EXPECT_TRUE(cli.Get("/"));  // the first instance still serves
  first.kill();
}

TEST(desktopStart, ClientEditionKeepsServerModeFileUntouched) {
  Desktop d("kalmorin-crm");
  std::string settings = "{\n  \"mode\": \"server\",\n  \"server\": \"\"\n}";
  test::writeText(d.dir.file("Лавента - настройки.json"), settings);
  test::Child c = d.start({"--background"});
  ASSERT_TRUE(test::waitForPort(d.port, 20)) << test::readAll(c.err);
  c.kill();
  // Compared as raw text, so even a rewrite with the same values in another layout would fail.
  EXPECT_EQ(test::readAll(d.dir.file("Лавента - настройки.json")), settings);
}

}  // namespace
}  // namespace kr
