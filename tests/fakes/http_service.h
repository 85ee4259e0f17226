// A loopback HTTP service that answers every request with a reply the test sets and records
// what it received: the registration service of the cloud sign-up, a program on a port that is
// no CRM server, or the CRM server an agent computer forwards to.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace kr::test {

struct SeenRequest {
  std::string method;
  std::string target;  // path and query as sent
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string header(const std::string& name) const;  // "" when absent; name without case
  size_t headerCount(const std::string& name) const;
};

struct FakeHttpService {
  FakeHttpService();  // serves on 127.0.0.1 at a free port until destroyed
  ~FakeHttpService();
  FakeHttpService(const FakeHttpService&) = delete;
  FakeHttpService& operator=(const FakeHttpService&) = delete;

  // What every request gets from now on.
  void reply(int status, std::string body, std::string contentType = "application/json",
             std::vector<std::pair<std::string, std::string>> headers = {});
  std::vector<SeenRequest> requests() const;
  // "http://127.0.0.1:<port>"
  std::string base() const;

  int port = 0;
  struct Impl;
  std::unique_ptr<Impl> impl;
};

}  // namespace kr::test
