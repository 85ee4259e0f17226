// Downloading and checking the tunnel program. The file is streamed to "<program>.download" and
// becomes the program only after its digest matched, so a cancelled, broken or forged download
// never leaves a runnable file behind.
#include "desktop/tunnel_download.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <fmt/format.h>

#include "core/crypto.h"
#include "core/files.h"
#include "core/http_client.h"
#include "core/settings.h"
#include "core/text.h"
#include "desktop/tunnel.h"

namespace kr {
namespace {

namespace fs = std::filesystem;

std::string pinnedDigest(const TunnelAsset& asset) {
  const std::string& given = settings().cloudflaredSha256;
  return given.empty() ? asset.sha256 : given;
}

void discard(const std::string& path) {
  std::error_code ec;
  fs::remove(fsPath(path), ec);
}

// Downloads the asset to `part`; "" or the error text. The file is gone after an error.
std::string download(uint64_t gen, const std::string& url, const std::string& part) {
  std::atomic<bool> cancel{false};
  if (!watchDownload(gen, &cancel)) return "отменено";
  std::ofstream out(fsPath(part), std::ios::binary | std::ios::trunc);
  if (!out) {
    std::string err = std::strerror(errno);
    watchDownload(gen, nullptr);
    return "open " + part + ": " + err;
  }
  HttpRequest req;
  req.url = url;
  req.timeoutSec = 600;
  req.followRedirects = true;  // release files are served from another host
  req.cancel = &cancel;
  int64_t got = 0;
  bool writeFailed = false;
  req.onBody = [&](int status, int64_t length, std::string_view piece) {
    if (status != 200) return true;  // an error page, not the program
    if (!tunAlive(gen)) return false;
    out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
    if (!out) {
      writeFailed = true;
      return false;
    }
    got += static_cast<int64_t>(piece.size());
    if (length > 0) setTunPercent(gen, static_cast<int>(got * 100 / length));
    return true;
  };
  HttpReply reply = httpDo(req);
  watchDownload(gen, nullptr);
  out.close();
  std::string err;
  if (!tunAlive(gen)) {
    err = "отменено";
  } else if (writeFailed || (reply.error.empty() && !out)) {
    err = "загрузка прервалась: не удалось записать " + part;
  } else if (reply.status == 0) {
    err = "не удалось скачать программу туннеля: " + reply.error;
  } else if (reply.status != 200) {
    err = fmt::format("не удалось скачать программу туннеля (код {})", reply.status);
  } else if (!reply.error.empty()) {
    err = "загрузка прервалась: " + reply.error;
  }
  if (!err.empty()) discard(part);
  return err;
}

}  // namespace

std::string buildSystem() {
#if defined(_WIN32)
  std::string os = "windows";
#elif defined(__linux__)
  std::string os = "linux";
#elif defined(__APPLE__)
  std::string os = "darwin";
#else
  std::string os = "unknown";
#endif
#if defined(__x86_64__) || defined(_M_X64)
  std::string cpu = "amd64";
#elif defined(__i386__) || defined(_M_IX86)
  std::string cpu = "386";
#elif defined(__aarch64__) || defined(_M_ARM64)
  std::string cpu = "arm64";
#else
  std::string cpu = "unknown";
#endif
  return os + "/" + cpu;
}

const TunnelAsset* findAsset(std::string_view system) {
  for (const TunnelAsset& a : kCloudflaredRelease.assets) {
    if (system == a.system) return &a;
  }
  return nullptr;
}

std::string ensureCloudflared(uint64_t gen) {
  if (cloudflaredGiven()) return "";
  const std::string path = cloudflaredPath();
  std::error_code ec;
  uintmax_t size = fs::file_size(fsPath(path), ec);
  if (!ec && size > kCloudflaredMinSize) return "";
  const std::string system = buildSystem();
  const TunnelAsset* asset = findAsset(system);
  if (!asset) return "туннель не поддерживается на " + system;
  const std::string digest = pinnedDigest(*asset);
  if (digest.empty()) {
    return "в этой сборке нет проверенной контрольной суммы программы туннеля для " + system +
           ", поэтому она не скачивается";
  }
  setTunPercent(gen, 0);
  if (!setTun(gen, "download", "", "")) return "отменено";
  const std::string part = path + ".download";
  std::string url = settings().cloudflaredBase + "/" + kCloudflaredRelease.version + "/" +
                    std::string(asset->name);
  std::string err = download(gen, url, part);
  if (!err.empty()) return err;
  std::string bytes;
  if (!readFile(part, &bytes, &err)) {
    discard(part);
    return "загрузка прервалась: " + err;
  }
  if (!equalConstantTime(toHex(sha256(bytes)), digest)) {
    discard(part);
    return "скачанная программа туннеля не совпала с проверенной версией (контрольная сумма "
           "SHA-256 другая) и удалена";
  }
  fs::permissions(fsPath(part), fs::perms(0755), fs::perm_options::replace, ec);
  fs::rename(fsPath(part), fsPath(path), ec);
  if (ec) {
    discard(part);
    return "rename " + part + " " + path + ": " + ec.message();
  }
  return "";
}

}  // namespace kr
