// Plain forwarding of the window's CRM API calls from an agent computer to its server.
#include "desktop/agent_proxy.h"

#include <string_view>

#include "server/config.h"
#include "server/http_client.h"
#include "server/reply.h"
#include "server/text.h"

namespace kr {
namespace {

// Guarded by settingsMu.
std::string target;

// Headers that belong to one connection, that the HTTP layers set themselves, or that the
// forwarding sets anew.
bool keepHeader(std::string_view name) {
  static constexpr std::string_view kDropped[] = {"connection",
                                                  "keep-alive",
                                                  "proxy-connection",
                                                  "proxy-authorization",
                                                  "te",
                                                  "trailer",
                                                  "transfer-encoding",
                                                  "upgrade",
                                                  "host",
                                                  "content-length",
                                                  "accept-encoding",
                                                  "x-kr-client",
                                                  "x-forwarded-for",
                                                  "remote_addr",
                                                  "remote_port",
                                                  "local_addr",
                                                  "local_port"};
  std::string lower = toLower(name);
  for (std::string_view d : kDropped) {
    if (lower == d) return false;
  }
  return true;
}

}  // namespace

void applyProxy() {
  target.clear();
  if (config.Mode != kModeAgent || config.Server.empty()) return;
  const std::string& s = config.Server;
  target = s.starts_with("http://") || s.starts_with("https://") ? s : "http://" + s;
}

const std::string& proxyTarget() {
  return target;
}

void forwardRequest(const std::string& base, const httplib::Request& req, httplib::Response& res) {
  HttpRequest out;
  out.method = req.method;
  std::string root = base;
  while (root.ends_with('/')) root.pop_back();
  out.url = root + (req.target.empty() ? req.path : req.target);
  out.body = req.body;
  out.timeoutSec = 0;  // a long upload or download has no overall limit
  std::string forwardedFor = req.remote_addr;
  for (const auto& [name, value] : req.headers) {
    if (toLower(name) == "x-forwarded-for") forwardedFor = value + ", " + req.remote_addr;
    if (keepHeader(name)) out.headers.emplace_back(name, value);
  }
  out.headers.emplace_back("X-Forwarded-For", forwardedFor);
  // The CRM server tells the desktop program's calls from a browser's by this header.
  out.headers.emplace_back("X-KR-Client", "desktop");

  HttpReply reply = httpDo(out);
  if (!reply.error.empty()) return jsonError(res, 502, "offline");
  res.status = reply.status;
  std::string contentType;
  for (const auto& [name, value] : reply.headers) {
    std::string lower = toLower(name);
    if (lower == "content-type") {
      contentType = value;
      continue;
    }
    if (lower == "content-length" || lower == "transfer-encoding" || lower == "connection" ||
        lower == "keep-alive") {
      continue;
    }
    res.set_header(name, value);
  }
  if (contentType.empty()) {
    res.body = std::move(reply.body);
  } else {
    res.set_content(reply.body, contentType);
  }
}

}  // namespace kr
