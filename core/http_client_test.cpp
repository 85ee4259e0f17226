#include "core/http_client.h"

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>

#include "tests/net_util.h"

namespace kr {
namespace {

TEST(urlSchemeHost, SplitsSchemeAndHost) {
  struct Case {
    const char* url;
    bool ok;
    const char* scheme;
    const char* host;
  } cases[] = {
      {"https://Example.com:8443/a?b=1", true, "https", "Example.com"},
      {"HTTP://tour.uz", true, "http", "tour.uz"},
      {"ftp://files.example.com/x", true, "ftp", "files.example.com"},
      {"https://user:pw@tour.uz/x", true, "https", "tour.uz"},
      {"http://[::1]:8080/a", true, "http", "[::1]"},
      {"https://", false, "", ""},
      {"https://tour.uz:99999/", false, "", ""},
      {"https://tour.uz:80a/", false, "", ""},
      {"https://exa mple.com", false, "", ""},
      {"not an address", false, "", ""},
  };
  for (const Case& c : cases) {
    std::string scheme, host;
    EXPECT_EQ(urlSchemeHost(c.url, &scheme, &host), c.ok) << c.url;
    if (!c.ok) continue;
    EXPECT_EQ(scheme, c.scheme) << c.url;
    EXPECT_EQ(host, c.host) << c.url;
  }
}

TEST(queryEscape, EncodesEverythingButUnreservedBytes) {
  EXPECT_EQ(queryEscape("kr_0a-Z.~"), "kr_0a-Z.~");
  EXPECT_EQ(queryEscape("a b&c=d/+?#"), "a%20b%26c%3Dd%2F%2B%3F%23");
  EXPECT_EQ(queryEscape("Тур"), "%D0%A2%D1%83%D1%80");
  EXPECT_EQ(queryEscape(""), "");
  // An empty piece of a longer text: nothing of the text after it may be read or escaped.
  auto one = std::make_unique<char[]>(1);
  one[0] = 'x';
  EXPECT_EQ(queryEscape(std::string_view(one.get(), 0)), "");
}

TEST(parseHttpDate, ReadsAllThreeFormsAndRefusesTheRest) {
  const int64_t kSunday = 784111777;  // Sun, 06 Nov 1994 08:49:37 GMT
  struct Case {
    const char* text;
    bool ok;
  } cases[] = {
      {"Sun, 06 Nov 1994 08:49:37 GMT", true},   // IMF-fixdate
      {"Sunday, 06-Nov-94 08:49:37 GMT", true},  // RFC 850
      {"Sun Nov  6 08:49:37 1994", true},        // asctime
      {"  Sun, 06 Nov 1994 08:49:37 GMT\r\n", true},
      {"", false},
      {"garbage", false},
      {"Sun, 06 Nov 1994", false},  // a date without a time of day
      {"08:49:37", false},
      {"Sun, 32 Nov 1994 08:49:37 GMT", false},
      {"Sun, 06 Nov 1994 25:49:37 GMT", false},
  };
  for (const auto& c : cases) {
    int64_t t = -7;
    EXPECT_EQ(parseHttpDate(c.text, &t), c.ok) << '"' << c.text << '"';
    EXPECT_EQ(t, c.ok ? kSunday : -7) << c.text;  // untouched on failure
  }
}

TEST(formatHttpDate, WritesImfFixdateThatReadsBack) {
  struct Case {
    int64_t t;
    const char* text;
  } cases[] = {
      {0, "Thu, 01 Jan 1970 00:00:00 GMT"},
      {784111777, "Sun, 06 Nov 1994 08:49:37 GMT"},
      {1709164800, "Thu, 29 Feb 2024 00:00:00 GMT"},
      {4102444799, "Thu, 31 Dec 2099 23:59:59 GMT"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(formatHttpDate(c.t), c.text);
    int64_t back = -1;
    ASSERT_TRUE(parseHttpDate(formatHttpDate(c.t), &back)) << c.text;
    EXPECT_EQ(back, c.t);
  }
}

// A loopback server with the few pages the tests below need.
struct LoopbackServer {
  httplib::Server server;
  std::thread thread;
  std::atomic<bool> stopping{false};
  int port = test::freePort();

  // Guards the records below, written by the server's threads.
  std::mutex mu;
  std::vector<httplib::MultipartFormData> uploads;
  std::string postedBody, postedType, postedToken;

  LoopbackServer() {
    server.Post("/upload", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard<std::mutex> lock(mu);
      for (const auto& [name, part] : req.files) uploads.push_back(part);
      res.status = 201;
      res.set_header("X-Stored", std::to_string(req.files.size()));
      res.set_content("stored", "text/plain");
    });
    server.Post("/json", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard<std::mutex> lock(mu);
      postedBody = req.body;
      postedType = req.get_header_value("Content-Type");
      postedToken = req.get_header_value("X-Token");
      res.set_content("{\"ok\":true}", "application/json");
    });
    server.Get("/n", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content("n=" + req.get_param_value("i"), "text/plain");
    });
    server.Get("/port", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(std::to_string(req.remote_port), "text/plain");
    });
    server.Get("/moved", [](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("/n?i=moved");
    });
    server.Get("/big", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(100000, 'x'), "text/plain");
    });
    server.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
      auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (!stopping && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      res.set_content("late", "text/plain");
    });
    // Idle kept-alive connections hold up stop() until this runs out.
    server.set_keep_alive_timeout(1);
    thread = std::thread([this] { server.listen("127.0.0.1", port); });
    EXPECT_TRUE(test::waitForPort(port, 10));
  }
  ~LoopbackServer() {
    stopping = true;
    server.stop();
    thread.join();
  }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port) + path;
  }
};

TEST(httpDo, SendsMultipartPartsWithNamesFileNamesAndExactBytes) {
  LoopbackServer srv;
  using namespace std::string_literals;
  const std::string bytes = "{\"a\":1}\0\xff\r\n--boundary?"s;
  HttpRequest req;
  req.method = "POST";
  req.url = srv.url("/upload");
  req.parts = {{"chat_id", "-1001234"},
               {"caption", "Список клиентов"},
               {"document", bytes, "клиенты.json", "application/json"}};
  HttpReply r = httpDo(req);
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(r.status, 201);
  EXPECT_EQ(r.body, "stored");
  EXPECT_EQ(r.header("x-stored"), "3");  // header names compare without case
  EXPECT_EQ(r.header("X-Missing"), "");

  std::lock_guard<std::mutex> lock(srv.mu);
  std::map<std::string, httplib::MultipartFormData> got;
  for (const auto& p : srv.uploads) got[p.name] = p;
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got["chat_id"].content, "-1001234");
  EXPECT_EQ(got["chat_id"].filename, "");
  EXPECT_EQ(got["caption"].content, "Список клиентов");
  EXPECT_EQ(got["document"].content, bytes);
  EXPECT_EQ(got["document"].filename, "клиенты.json");
  EXPECT_EQ(got["document"].content_type, "application/json");
}

TEST(httpDo, PostsBodyWithCallerHeaders) {
  LoopbackServer srv;
  HttpRequest req;
  req.method = "POST";
  req.url = srv.url("/json");
  req.headers = {{"Content-Type", "application/json"}, {"X-Token", "t1"}};
  req.body = std::string(5000, 'j');
  HttpReply r = httpDo(req);
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "{\"ok\":true}");
  std::lock_guard<std::mutex> lock(srv.mu);
  EXPECT_EQ(srv.postedBody, req.body);
  EXPECT_EQ(srv.postedType, "application/json");
  EXPECT_EQ(srv.postedToken, "t1");
}

TEST(httpDo, FollowsRedirectsOnlyWhenAsked) {
  LoopbackServer srv;
  HttpRequest req;
  req.url = srv.url("/moved");
  HttpReply stay = httpDo(req);
  ASSERT_EQ(stay.error, "");
  EXPECT_EQ(stay.status, 302);
  EXPECT_EQ(stay.header("Location"), "/n?i=moved");

  req.followRedirects = true;
  HttpReply go = httpDo(req);
  ASSERT_EQ(go.error, "");
  EXPECT_EQ(go.status, 200);
  EXPECT_EQ(go.body, "n=moved");
  EXPECT_EQ(go.header("Location"), "");  // headers are those of the final response
}

TEST(httpDo, KeepsAtMostMaxBodyBytesAsSuccess) {
  LoopbackServer srv;
  HttpRequest req;
  req.url = srv.url("/big");
  req.maxBodyBytes = 4096;
  HttpReply cut = httpDo(req);
  EXPECT_EQ(cut.error, "");
  EXPECT_EQ(cut.status, 200);
  EXPECT_EQ(cut.body, std::string(4096, 'x'));
  EXPECT_TRUE(cut.truncated);

  req.maxBodyBytes = 0;
  HttpReply whole = httpDo(req);
  EXPECT_EQ(whole.error, "");
  EXPECT_EQ(whole.body.size(), 100000u);
  EXPECT_FALSE(whole.truncated);
}

TEST(httpDo, ReusesTheConnectionForTheNextRequest) {
  LoopbackServer srv;
  HttpRequest req;
  req.url = srv.url("/port");
  HttpReply first = httpDo(req);
  HttpReply second = httpDo(req);
  ASSERT_EQ(first.error, "");
  ASSERT_EQ(second.error, "");
  // The same client port means the same TCP connection.
  EXPECT_EQ(first.body, second.body);
}

TEST(httpDo, TimeoutAndCancelEndTheRequestWithAnError) {
  LoopbackServer srv;
  auto start = std::chrono::steady_clock::now();
  HttpRequest req;
  req.url = srv.url("/slow");
  req.timeoutSec = 1;
  HttpReply timedOut = httpDo(req);
  EXPECT_EQ(timedOut.status, 0);
  EXPECT_NE(timedOut.error.find("GET http://127.0.0.1:"), std::string::npos) << timedOut.error;
  EXPECT_NE(timedOut.error.find("Timeout"), std::string::npos) << timedOut.error;

  std::atomic<bool> cancel{false};
  req.timeoutSec = 60;
  req.cancel = &cancel;
  std::thread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    cancel = true;
  });
  HttpReply cancelled = httpDo(req);
  canceller.join();
  EXPECT_EQ(cancelled.status, 0);
  EXPECT_NE(cancelled.error.find("cancelled"), std::string::npos) << cancelled.error;
  // Far below the server's 30-second delay: neither request waited for the reply.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(25));
}

TEST(httpDo, ErrorTextsNameTheAddressWithoutSecrets) {
  int closed = test::freePort();
  struct Case {
    std::string url;
    std::string shown;
  } cases[] = {
      {"http://127.0.0.1:" + std::to_string(closed) + "/bot/getMe?token=SECRET",
       "http://127.0.0.1:" + std::to_string(closed) + "/bot/getMe"},
      {"http://user:SECRET@127.0.0.1:" + std::to_string(closed) + "/a#SECRET",
       "http://127.0.0.1:" + std::to_string(closed) + "/a"},
      {"ftp://127.0.0.1/file?SECRET", "ftp://127.0.0.1/file"},
      {"not a url?SECRET", "not a url"},
  };
  for (const auto& c : cases) {
    HttpRequest req;
    req.url = c.url;
    HttpReply r = httpDo(req);
    EXPECT_EQ(r.status, 0) << c.url;
    EXPECT_EQ(r.error.rfind("GET " + c.shown + ": ", 0), 0u) << r.error;
    EXPECT_GT(r.error.size(), ("GET " + c.shown + ": ").size()) << r.error;
    EXPECT_EQ(r.error.find("SECRET"), std::string::npos) << r.error;
  }
}

TEST(httpDo, ManyThreadsAtOnceEachGetTheirOwnReply) {
  LoopbackServer srv;
  // More threads than idle handles kept, so handles are also made and dropped on the way.
  const int kThreads = 12, kEach = 15;
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; t++) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; i++) {
        std::string id = std::to_string(t) + "-" + std::to_string(i);
        HttpRequest req;
        if (i % 3 == 0) {
          req.method = "POST";
          req.url = srv.url("/upload");
          req.parts = {{"f" + id, id, id + ".txt"}};
          HttpReply r = httpDo(req);
          if (!r.error.empty() || r.status != 201 || r.header("X-Stored") != "1") wrong++;
        } else {
          req.url = srv.url("/n?i=" + id);
          HttpReply r = httpDo(req);
          if (!r.error.empty() || r.body != "n=" + id) wrong++;
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong, 0);
  std::lock_guard<std::mutex> lock(srv.mu);
  ASSERT_EQ(srv.uploads.size(), static_cast<size_t>(kThreads * ((kEach + 2) / 3)));
  for (const auto& p : srv.uploads) {
    EXPECT_EQ("f" + p.content, p.name);
    EXPECT_EQ(p.content + ".txt", p.filename);
  }
}

TEST(httpDo, StreamsTheReplyAndLimitsTheWaitForItsHeader) {
  LoopbackServer srv;
  HttpRequest req;
  req.url = srv.url("/big");
  int headStatus = 0;
  std::string headType, streamed;
  req.onHead = [&](int status, const HttpHeaders& headers) {
    EXPECT_TRUE(streamed.empty());  // the head comes before any body
    headStatus = status;
    for (const auto& [k, v] : headers) {
      if (k == "Content-Type") headType = v;
    }
    return true;
  };
  req.onBody = [&](int status, int64_t length, std::string_view piece) {
    EXPECT_EQ(status, 200);
    EXPECT_EQ(length, 100000);
    streamed.append(piece);
    return true;
  };
  HttpReply reply = httpDo(req);
  EXPECT_EQ(reply.error, "");
  EXPECT_EQ(headStatus, 200);
  EXPECT_EQ(headType, "text/plain");
  EXPECT_EQ(streamed, std::string(100000, 'x'));
  EXPECT_EQ(reply.body, "");

  // A head refused by the caller ends the request.
  req.onHead = [](int, const HttpHeaders&) { return false; };
  EXPECT_NE(httpDo(req).error, "");

  // The server takes the request but does not answer: no overall limit, only the header's.
  HttpRequest slow;
  slow.url = srv.url("/slow");
  slow.timeoutSec = 0;
  slow.headerTimeoutSec = 1;
  slow.connectTimeoutSec = 5;
  HttpReply waited = httpDo(slow);
  EXPECT_EQ(waited.status, 0);
  EXPECT_NE(waited.error.find("no reply header within 1 s"), std::string::npos) << waited.error;
}

}  // namespace
}  // namespace kr
