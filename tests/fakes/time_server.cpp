#include "tests/fakes/time_server.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include <httplib.h>

#include "tests/test_util.h"

namespace kr::test {

std::string tracePage(std::string_view ts) {
  return "fl=29f1\nh=www.cloudflare.com\nip=127.0.0.1\nts=" + std::string(ts) +
         "\nvisit_scheme=https\nuag=kalmorin-crm\ncolo=FRA\nsliver=none\nhttp=http/1.1\n"
         "loc=UZ\ntls=TLSv1.3\nsni=plaintext\nwarp=off\ngateway=off\nrbi=off\nkex=X25519\n";
}

struct FakeTimeServer::Impl {
  httplib::Server server;
  std::thread thread;
  std::atomic<bool> stopping{false};

  // Guards everything below.
  mutable std::mutex mu;
  int traceStatus = 200;
  std::string traceBody = tracePage("1765000000.123");
  int traceDelayMs = 0;
  std::string date = "Sat, 06 Dec 2025 05:46:40 GMT";
  std::vector<std::string> seen;

  void note(const httplib::Request& req) {
    std::lock_guard<std::mutex> lock(mu);
    seen.push_back(req.method + " " + req.path);
  }

  void sleepUnlessStopping(int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!stopping && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  void trace(const httplib::Request& req, httplib::Response& res) {
    note(req);
    int status, delay;
    std::string body;
    {
      std::lock_guard<std::mutex> lock(mu);
      status = traceStatus;
      body = traceBody;
      delay = traceDelayMs;
    }
    sleepUnlessStopping(delay);
    res.status = status;
    res.set_content(body, "text/plain");
  }

  // Serves GET and HEAD alike, as a web server's home page does.
  void home(const httplib::Request& req, httplib::Response& res) {
    note(req);
    std::string d;
    {
      std::lock_guard<std::mutex> lock(mu);
      d = date;
    }
    // httplib adds no Date header of its own, so an empty one means none at all.
    if (!d.empty()) res.set_header("Date", d);
    res.set_content("<html>home</html>", "text/html");
  }
};

FakeTimeServer::FakeTimeServer() : impl(std::make_unique<Impl>()) {
  Impl* i = impl.get();
  i->server.Get("/cdn-cgi/trace",
                [i](const httplib::Request& q, httplib::Response& r) { i->trace(q, r); });
  i->server.Get("/", [i](const httplib::Request& q, httplib::Response& r) { i->home(q, r); });
  // Idle kept-alive connections hold up stop() until this runs out.
  i->server.set_keep_alive_timeout(1);
  port = freePort();
  i->thread = std::thread([i, p = port] { i->server.listen("127.0.0.1", p); });
  if (!waitForPort(port, 10)) throw std::runtime_error("fake time server did not start");
}

FakeTimeServer::~FakeTimeServer() {
  impl->stopping = true;
  impl->server.stop();
  impl->thread.join();
}

void FakeTimeServer::setTrace(int status, std::string body) {
  std::lock_guard<std::mutex> lock(impl->mu);
  impl->traceStatus = status;
  impl->traceBody = std::move(body);
}

void FakeTimeServer::setTraceDelayMs(int ms) {
  std::lock_guard<std::mutex> lock(impl->mu);
  impl->traceDelayMs = ms;
}

void FakeTimeServer::setDate(std::string date) {
  std::lock_guard<std::mutex> lock(impl->mu);
  impl->date = std::move(date);
}

std::string FakeTimeServer::traceUrl() const {
  return "http://127.0.0.1:" + std::to_string(port) + "/cdn-cgi/trace";
}

std::string FakeTimeServer::dateUrl() const {
  return "http://127.0.0.1:" + std::to_string(port) + "/";
}

std::vector<std::string> FakeTimeServer::env() const {
  return {"KR_TIME_TRACE_URL=" + traceUrl(), "KR_TIME_DATE_URL=" + dateUrl()};
}

std::vector<std::string> FakeTimeServer::requests() const {
  std::lock_guard<std::mutex> lock(impl->mu);
  return impl->seen;
}

size_t FakeTimeServer::countRequests(std::string_view methodAndPath) const {
  auto all = requests();
  return static_cast<size_t>(std::count(all.begin(), all.end(), methodAndPath));
}

}  // namespace kr::test
