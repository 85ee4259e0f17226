/*
 * Tests serveFile over real HTTP: every test gets its own temporary folder, a server with one file
 * route and a client that talks to it. Files written through the fixture carry one fixed
 * modification time, so date headers can be checked to the second. The cases go through
 * conditional dates, byte ranges, bodies larger than one read buffer and the plain 404.
 */
#include "server/static_file.h"

#include <sys/stat.h>

#include <random>

#include <gtest/gtest.h>
#include <httplib.h>

#include "server/router.h"
#include "tests/test_util.h"

namespace kr {
namespace {

// The same instant as kMtimeText; the two must change together.
constexpr int64_t kMtime = 1'700'000'000;
constexpr const char* kMtimeText = "Tue, 14 Nov 2023 22:13:20 GMT";

// Sets access and modification time with zero nanoseconds, so the file's time falls exactly on a
// second. A failed ASSERT_EQ leaves only this helper, not the test that called it.
void setMtime(const std::string& path, int64_t sec) {
  timespec times[2] = {{sec, 0}, {sec, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// The folder the test route serves from; set by the fixture, read by the route.
std::string servedDir;

void serveFromDir(Call& call) {
  // A header the server would not add by itself, so its presence shows whether fileHeaders were
  // sent.
  Headers mine = {{"Cache-Control", "mine"}};
  serveFile(call.req, call.res, servedDir + "/" + call.param("name"), "text/plain", mine);
}

Router fileRouter() {
  Router r;
  addRoute(r, {"GET", "/f/{name}", Access::open, serveFromDir});
  return r;
}

// A real server whose GET /f/<name> serves <dir>/<name> with one header of its own.
struct StaticServer : ::testing::Test {
  test::TempDir dir;
  // The order of these members matters: the server is built from router, and port is read from the
  // server. Destruction runs backwards, so the server goes before the router and the folder.
  Router router = fileRouter();
  test::RouterServer server{router};
  int port = server.port;

  // Handler is a plain function pointer and cannot capture the fixture, so the folder reaches the
  // route through a global. It is set before a test body can send a request.
  StaticServer() { servedDir = dir.path; }
  // The result is empty when no reply came at all, hence the ASSERT_TRUE in the tests before it is
  // dereferenced.
  httplib::Result get(const std::string& name, const httplib::Headers& headers = {}) {
    httplib::Client client("127.0.0.1", port);
    return client.Get("/f/" + name, headers);
  }
  void put(const std::string& name, const std::string& bytes) {
    test::writeText(dir.file(name), bytes);
    // Must follow the write, which sets the file's time to the present.
    setMtime(dir.file(name), kMtime);
  }
};

TEST_F(StaticServer, AnswersConditionalRequestsByModificationTime) {
  put("a.txt", "0123456789");
  struct Case {
    httplib::Headers headers;
    int status;
  };
  // The dates sit on both sides of the file's second, 22:13:20. If-Modified-Since with that second
  // gives 304 and one second earlier 200; If-Unmodified-Since with that second passes and one
  // second earlier gives 412. A date that does not parse is ignored, and If-None-Match switches
  // the If-Modified-Since check off.
  const Case cases[] = {
      {{}, 200},
      {{{"If-Modified-Since", kMtimeText}}, 304},
      {{{"If-Modified-Since", "Wed, 15 Nov 2023 00:00:00 GMT"}}, 304},
      {{{"If-Modified-Since", "Tue, 14 Nov 2023 22:13:19 GMT"}}, 200},
      {{{"If-Modified-Since", "вчера"}}, 200},
      {{{"If-Modified-Since", kMtimeText}, {"If-None-Match", "\"x\""}}, 200},
      {{{"If-Unmodified-Since", "Tue, 14 Nov 2023 22:13:19 GMT"}}, 412},
      {{{"If-Unmodified-Since", kMtimeText}}, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.headers.empty() ? "no condition" : c.headers.begin()->second);
    auto res = get("a.txt", c.headers);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status);
    EXPECT_EQ(res->body, c.status == 200 ? "0123456789" : "");
    // The file's own headers go with the file and its 304, not with a refusal.
    bool fileReply = c.status != 412;
    EXPECT_EQ(res->get_header_value("Cache-Control"), fileReply ? "mine" : "");
    EXPECT_EQ(res->get_header_value("Last-Modified"), fileReply ? kMtimeText : "");
  }
}

TEST_F(StaticServer, ServesByteRangesClampedToTheFile) {
  put("a.txt", "0123456789");
  struct Case {
    std::string range;
    std::string ifRange;
    int status;
    std::string body;
    std::string contentRange;
  };
  // The file has positions 0 to 9. "-30" asks for more than there is and starts at 0; "10-" starts
  // past the end and "-0" asks for no bytes, so both give 416. "0-7,2-9" adds up to 8 + 8 = 16
  // bytes, more than 10, and gets the whole file.
  const Case cases[] = {
      {"bytes=0-3", "", 206, "0123", "bytes 0-3/10"},
      {"bytes=8-20", "", 206, "89", "bytes 8-9/10"},
      {"bytes=7-", "", 206, "789", "bytes 7-9/10"},
      {"bytes=-3", "", 206, "789", "bytes 7-9/10"},
      {"bytes=-30", "", 206, "0123456789", "bytes 0-9/10"},
      {"bytes=10-", "", 416, "", "bytes */10"},
      {"bytes=-0", "", 416, "", "bytes */10"},
      {"bytes=0-7,2-9", "", 200, "0123456789", ""},  // overlaps: the whole file instead
      {"bytes=5-2", "", 200, "0123456789", ""},      // not a valid range: as if none was asked
      {"items=0-3", "", 200, "0123456789", ""},
      {"bytes=2-3", kMtimeText, 206, "23", "bytes 2-3/10"},
      {"bytes=2-3", "Mon, 13 Nov 2023 00:00:00 GMT", 200, "0123456789", ""},
      {"bytes=2-3", "\"an-etag\"", 200, "0123456789", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.range + " " + c.ifRange);
    httplib::Headers h = {{"Range", c.range}};
    if (!c.ifRange.empty()) h.emplace("If-Range", c.ifRange);
    auto res = get("a.txt", h);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status);
    EXPECT_EQ(res->body, c.body);
    EXPECT_EQ(res->get_header_value("Content-Range"), c.contentRange);
    // The 416 is answered before the file's own headers are added.
    EXPECT_EQ(res->has_header("Cache-Control"), c.status != 416);
  }

  // 2 + 2 bytes stay below the file's 10, so both ranges are sent. The boundary is random, so the
  // test looks for each part instead of comparing the whole body.
  auto multi = get("a.txt", {{"Range", "bytes=0-1,8-"}});
  ASSERT_TRUE(multi);
  EXPECT_EQ(multi->status, 206);
  EXPECT_TRUE(multi->get_header_value("Content-Type").starts_with("multipart/byteranges"));
  EXPECT_NE(multi->body.find("Content-Range: bytes 0-1/10\r\n\r\n01\r\n"), std::string::npos);
  EXPECT_NE(multi->body.find("Content-Range: bytes 8-9/10\r\n\r\n89\r\n"), std::string::npos);
}

TEST_F(StaticServer, StreamsLargeFilesWholeAndInRanges) {
  // More than four buffers of 64 KiB (262,144 bytes), so the stream callback has to run at least
  // five times. The fixed seed makes the bytes the same on every run.
  std::string bytes(300'000, '\0');
  std::mt19937 rng(7);
  for (char& c : bytes) c = static_cast<char>(rng());
  put("big.bin", bytes);

  auto whole = get("big.bin");
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->status, 200);
  EXPECT_EQ(whole->get_header_value("Content-Length"), "300000");
  // Compared inside EXPECT_TRUE so that a failure does not print the binary content.
  EXPECT_TRUE(whole->body == bytes);

  // 134,471 bytes starting 6 before the first 64 KiB mark. The third read starts at 196602 and
  // fetches bytes past 200000, yet the body must end exactly there.
  auto part = get("big.bin", {{"Range", "bytes=65530-200000"}});
  ASSERT_TRUE(part);
  EXPECT_EQ(part->status, 206);
  EXPECT_TRUE(part->body == bytes.substr(65530, 200000 - 65530 + 1));
}

TEST_F(StaticServer, MissingFileOrFolderIsThePlainNotFound) {
  // A folder exists on disk but must get the same answer as a missing file.
  ASSERT_EQ(mkdir(dir.file("folder").c_str(), 0755), 0);
  for (std::string name : {"missing.txt", "folder"}) {
    SCOPED_TRACE(name);
    // A range must not cut the error text.
    auto res = get(name, {{"Range", "bytes=0-2"}});
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 404);
    EXPECT_EQ(res->body, "404 page not found\n");
    EXPECT_FALSE(res->has_header("Cache-Control"));
    EXPECT_FALSE(res->has_header("Content-Range"));
  }
}

}  // namespace
}  // namespace kr
