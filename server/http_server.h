// Serving a router over HTTP: time-outs, limits and the guard run before any route.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "server/router.h"

namespace kr {

struct ServeOptions {
  int readTimeoutSec = 30;
  int writeTimeoutSec = 0;  // 0: none
  // Requests are marked as coming from the app window (the local launcher).
  bool localWindow = false;
  // Runs before the router; false means it has answered the request itself.
  std::function<bool(const Request&, Response&)> guard;
};

// One listening address serving one router.
class HttpServer {
 public:
  HttpServer(const Router& router, ServeOptions options);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds host:port without sharing it with another process (a taken address is noticed, not
  // shared); port 0 picks a free one. False when the address is taken or cannot be bound.
  bool bind(const std::string& host, int port);
  int port() const;
  // Serves until stop(); returns at once when not bound.
  void run();
  // Ends run() and closes every connection; safe from any thread.
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// "host:port" split for binding; an empty host means every interface. False when malformed.
bool splitHostPort(const std::string& addr, std::string* host, int* port);

}  // namespace kr
