/*
 * Works out the caller's address and whether the request comes from a window on this computer.
 * Both start from the address of the connection: clientIP believes a header naming another caller
 * only when that address is loopback, and isLocal refuses anything else outright. isLocal then
 * adds the forwarding and Host/Origin checks. Both also consult the trustHeader setting, so a
 * change to its meaning affects the two together.
 */
#include "server/caller.h"

#include <boost/asio/ip/address.hpp>

#include "core/config.h"
#include "core/settings.h"
#include "core/text.h"

namespace kr {

bool isLoopbackAddress(std::string_view host) {
  std::string h(host);
  // make_address takes no brackets, so "[::1]" is cut to "::1"; a bare "[]" is left alone and
  // fails to parse.
  if (h.size() > 2 && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
  boost::system::error_code ec;
  boost::asio::ip::address a = boost::asio::ip::make_address(h, ec);
  if (ec) return false;
  if (a.is_v4()) return (a.to_v4().to_uint() >> 24) == 127;
  boost::asio::ip::address_v6 v6 = a.to_v6();
  if (v6.is_loopback()) return true;
  // An IPv4 loopback address seen through a dual-stack socket.
  return v6.is_v4_mapped() && v6.to_bytes()[12] == 127;
}

bool isLoopback(const Request& req) {
  return isLoopbackAddress(req.remoteAddr);
}

namespace {

// A proxy appends the address it saw to the list; the last item is the one it vouches for.
std::string lastItem(const std::string& list) {
  size_t comma = list.rfind(',');
  return trimSpace(comma == std::string::npos ? list : list.substr(comma + 1));
}

bool noHeaderTrusted() {
  return toLower(settings().trustHeader) == "none";
}

}  // namespace

std::string clientIP(const Request& req) {
  std::string host = req.remoteAddr;
  if (!isLoopbackAddress(host)) return host;
  const std::string& trusted = settings().trustHeader;
  // A configured header is final: when it is absent or empty the connection's address is the
  // answer, with no fallback to the headers below.
  if (!trusted.empty()) {
    if (noHeaderTrusted()) return host;
    std::string named = lastItem(req.header(trusted));
    return named.empty() ? host : named;
  }
  std::string cf = req.header("Cf-Connecting-Ip");
  if (!cf.empty()) return cf;
  if (cloudMode()) {
    std::string xff = req.header("X-Forwarded-For");
    if (!xff.empty()) return lastItem(xff);
    std::string real = req.header("X-Real-IP");
    if (!real.empty()) return real;
  }
  return host;
}

bool isForwarded(const Request& req) {
  return req.hasHeader("Cf-Connecting-Ip") || req.hasHeader("X-Forwarded-For") ||
         req.hasHeader("X-Real-IP");
}

bool loopbackHostAndOrigin(std::string_view hostHeader, bool hasOrigin, std::string_view origin,
                           int port) {
  std::string host = toLower(hostHeader);
  size_t colon = host.rfind(':');
  // The last colon of a bare "[::1]" belongs to the address, so a host ending in ']' has no port;
  // "[::1]:47816" splits into "[::1]" and "47816".
  bool hasPort = colon != std::string::npos && !host.ends_with(']');
  std::string name = hasPort ? host.substr(0, colon) : host;
  if (port != 0) {
    if (!hasPort || host.substr(colon + 1) != std::to_string(port)) return false;
    if (name != "127.0.0.1" && name != "localhost") return false;
  } else if (name != "127.0.0.1" && name != "localhost" && name != "[::1]") {
    return false;
  }
  // A page from any other origin (also "null" from sandboxed frames and files) is refused.
  return !hasOrigin || toLower(origin) == "http://" + host;
}

bool loopbackHostAndOrigin(const Request& req, int port) {
  return loopbackHostAndOrigin(req.header("Host"), req.hasHeader("Origin"), req.header("Origin"),
                               port);
}

bool isLocal(const Request& req) {
  if (!isLoopback(req) || isForwarded(req) || !loopbackHostAndOrigin(req)) return false;
  // A caller the trusted header names came through the proxy, not from a window here.
  const std::string& trusted = settings().trustHeader;
  return trusted.empty() || noHeaderTrusted() || !req.hasHeader(trusted);
}

bool isMobileUA(std::string_view ua) {
  for (std::string_view w : {"Mobile", "Android", "iPhone", "iPad", "iPod"}) {
    if (ua.find(w) != std::string_view::npos) return true;
  }
  return false;
}

}  // namespace kr
