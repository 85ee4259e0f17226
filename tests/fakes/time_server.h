// Loopback stand-in for the two pages the network clock reads: Cloudflare's trace page
// ("/cdn-cgi/trace", a "key=value" line list with "ts=") and a home page whose "Date"
// header is the fallback.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace kr::test {

// A trace page in the real page's form, with the given text after "ts=".
std::string tracePage(std::string_view ts);

struct FakeTimeServer {
  FakeTimeServer();  // serves on 127.0.0.1 at a free port until destroyed
  ~FakeTimeServer();
  FakeTimeServer(const FakeTimeServer&) = delete;
  FakeTimeServer& operator=(const FakeTimeServer&) = delete;

  // What the pages answer from now on. An empty date sends no "Date" header; a delay makes the
  // trace page answer that many milliseconds late (cut short when the server stops).
  void setTrace(int status, std::string body);
  void setTraceDelayMs(int ms);
  void setDate(std::string date);

  std::string traceUrl() const;
  std::string dateUrl() const;
  // "KR_TIME_TRACE_URL=…" and "KR_TIME_DATE_URL=…", for a child process.
  std::vector<std::string> env() const;
  // Requests seen so far, each as "METHOD /path".
  std::vector<std::string> requests() const;
  size_t countRequests(std::string_view methodAndPath) const;

  int port = 0;

  struct Impl;
  std::unique_ptr<Impl> impl;
};

}  // namespace kr::test
