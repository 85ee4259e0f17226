#include "tests/fakes/http_service.h"

#include <mutex>
#include <stdexcept>
#include <thread>

#include <httplib.h>

namespace kr::test {

namespace {
bool sameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}
}  // namespace

std::string SeenRequest::header(const std::string& name) const {
  for (const auto& [k, v] : headers) {
    if (sameName(k, name)) return v;
  }
  return "";
}

size_t SeenRequest::headerCount(const std::string& name) const {
  size_t n = 0;
  for (const auto& [k, v] : headers) n += sameName(k, name);
  return n;
}

struct FakeHttpService::Impl {
  httplib::Server server;
  std::thread thread;

  // Guards everything below.
  mutable std::mutex mu;
  int status = 200;
  std::string body = "{}";
  std::string contentType = "application/json";
  std::vector<std::pair<std::string, std::string>> headers;
  std::vector<SeenRequest> seen;

  void handle(const httplib::Request& req, httplib::Response& res) {
    std::lock_guard<std::mutex> lock(mu);
    SeenRequest r{req.method, req.target, req.body, {}};
    for (const auto& [k, v] : req.headers) r.headers.emplace_back(k, v);
    seen.push_back(std::move(r));
    res.status = status;
    for (const auto& [k, v] : headers) res.set_header(k, v);
    res.set_content(body, contentType);
  }
};

FakeHttpService::FakeHttpService() : impl(std::make_unique<Impl>()) {
  Impl* i = impl.get();
  auto h = [i](const httplib::Request& q, httplib::Response& r) { i->handle(q, r); };
  i->server.Get(".*", h);
  i->server.Post(".*", h);
  i->server.Put(".*", h);
  i->server.Delete(".*", h);
  port = i->server.bind_to_any_port("127.0.0.1");
  if (port <= 0) throw std::runtime_error("fake HTTP service: cannot bind");
  i->thread = std::thread([i] { i->server.listen_after_bind(); });
}

FakeHttpService::~FakeHttpService() {
  impl->server.stop();
  if (impl->thread.joinable()) impl->thread.join();
}

void FakeHttpService::reply(int status, std::string body, std::string contentType,
                            std::vector<std::pair<std::string, std::string>> headers) {
  std::lock_guard<std::mutex> lock(impl->mu);
  impl->status = status;
  impl->body = std::move(body);
  impl->contentType = std::move(contentType);
  impl->headers = std::move(headers);
}

std::vector<SeenRequest> FakeHttpService::requests() const {
  std::lock_guard<std::mutex> lock(impl->mu);
  return impl->seen;
}

std::string FakeHttpService::base() const {
  return "http://127.0.0.1:" + std::to_string(port);
}

}  // namespace kr::test
