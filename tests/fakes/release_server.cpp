#include "tests/fakes/release_server.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <httplib.h>

namespace kr::test {

struct FakeReleaseServer::Impl {
  httplib::Server server;
  std::thread thread;
  int port = 0;
  std::atomic<bool> closing{false};

  // Guards everything below.
  mutable std::mutex mu;
  mutable std::condition_variable changed;
  std::string path;
  std::string data;
  bool stall = false;
  int hits = 0;
  bool stalled = false;

  void release(const httplib::Request& req, httplib::Response& res) {
    std::lock_guard<std::mutex> lock(mu);
    if (req.path != path) {
      res.status = 404;
      res.set_content("Not Found", "text/plain");
      return;
    }
    hits++;
    res.set_redirect("/files" + path, 302);
  }

  void file(const httplib::Request& req, httplib::Response& res) {
    std::unique_lock<std::mutex> lock(mu);
    if (req.path != "/files" + path) {
      res.status = 404;
      return;
    }
    size_t size = data.size();
    res.set_content_provider(size, "application/octet-stream",
                             [this](size_t offset, size_t length, httplib::DataSink& sink) {
                               std::unique_lock<std::mutex> lock(mu);
                               size_t piece = std::min<size_t>(length, 256 * 1024);
                               if (stall && offset > 0) {
                                 stalled = true;
                                 changed.notify_all();
                                 lock.unlock();
                                 // Holds the transfer open until the client gives up or the server
                                 // closes.
                                 while (!closing && sink.is_writable()) {
                                   std::this_thread::sleep_for(std::chrono::milliseconds(50));
                                 }
                                 return false;
                               }
                               std::string chunk = data.substr(offset, piece);
                               lock.unlock();
                               return sink.write(chunk.data(), chunk.size());
                             });
  }
};

FakeReleaseServer::FakeReleaseServer() : impl(std::make_unique<Impl>()) {
  Impl* i = impl.get();
  i->server.Get("/files/.*",
                [i](const httplib::Request& q, httplib::Response& r) { i->file(q, r); });
  i->server.Get(".*", [i](const httplib::Request& q, httplib::Response& r) { i->release(q, r); });
  i->port = i->server.bind_to_any_port("127.0.0.1");
  if (i->port <= 0) throw std::runtime_error("fake release server: cannot bind");
  i->thread = std::thread([i] { i->server.listen_after_bind(); });
}

FakeReleaseServer::~FakeReleaseServer() {
  impl->closing = true;
  impl->server.stop();
  if (impl->thread.joinable()) impl->thread.join();
}

void FakeReleaseServer::serve(const std::string& path, std::string data, bool stall) {
  std::lock_guard<std::mutex> lock(impl->mu);
  impl->path = path;
  impl->data = std::move(data);
  impl->stall = stall;
}

std::string FakeReleaseServer::base() const {
  return "http://127.0.0.1:" + std::to_string(impl->port);
}

int FakeReleaseServer::requests() const {
  std::lock_guard<std::mutex> lock(impl->mu);
  return impl->hits;
}

bool FakeReleaseServer::waitStalled(double seconds) const {
  std::unique_lock<std::mutex> lock(impl->mu);
  return impl->changed.wait_for(lock, std::chrono::duration<double>(seconds),
                                [&] { return impl->stalled; });
}

}  // namespace kr::test
