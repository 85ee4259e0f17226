// Loopback stand-in for the release download site of the tunnel program: the release path
// redirects, as the real site does, to the file's own address, which serves the bytes the test
// gave, either whole or stalled after the first 256 KiB until the server is destroyed.
#pragma once

#include <memory>
#include <string>

namespace kr::test {

struct FakeReleaseServer {
  FakeReleaseServer();  // serves on 127.0.0.1 at a free port until destroyed
  ~FakeReleaseServer();
  FakeReleaseServer(const FakeReleaseServer&) = delete;
  FakeReleaseServer& operator=(const FakeReleaseServer&) = delete;

  // Serves `data` for `path` ("/<version>/<asset>"); every other path answers 404.
  void serve(const std::string& path, std::string data, bool stall = false);
  // "http://127.0.0.1:<port>", the value for KR_CLOUDFLARED_BASE.
  std::string base() const;
  // How many requests reached the release path.
  int requests() const;
  // Waits until a stalled transfer has sent its first piece.
  bool waitStalled(double seconds) const;

  struct Impl;
  std::unique_ptr<Impl> impl;
};

}  // namespace kr::test
