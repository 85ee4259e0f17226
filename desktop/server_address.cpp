// Normalising and testing the CRM server address typed on an agent computer.
#include "desktop/server_address.h"

#include <boost/asio/ip/address.hpp>

#include "core/http_client.h"
#include "core/json_parse.h"
#include "core/text.h"
#include "server/reply.h"

namespace kr {
namespace {

bool isIP(const std::string& host) {
  boost::system::error_code ec;
  boost::asio::ip::make_address(host, ec);
  return !ec;
}

// Blanks, control bytes and the characters an address would have to quote: never in a host.
bool hasBadChar(std::string_view s) {
  for (char c : s) {
    auto u = static_cast<unsigned char>(c);
    if (u <= ' ' || u == 0x7f ||
        std::string_view("<>\"{}|\\^`").find(c) != std::string_view::npos) {
      return true;
    }
  }
  return false;
}

// The host part of an "https://" address (port kept; user info, path, query and fragment
// dropped), or "" when it is not a usable address.
std::string httpsHost(std::string_view rest) {
  size_t end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, end);
  size_t at = authority.rfind('@');
  if (at != std::string_view::npos) authority = authority.substr(at + 1);
  // Blanks of any script, as the next normalisation would trim them off.
  if (authority.empty() || hasBadChar(authority) || trimSpace(authority) != authority) return "";
  // A port, when there is one, is digits only.
  size_t bracket = authority.rfind(']');
  size_t colon = authority.rfind(':');
  if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
    std::string_view port = authority.substr(colon + 1);
    if (port.find_first_not_of("0123456789") != std::string_view::npos) return "";
    if (authority.substr(0, colon).empty()) return "";
  }
  if (authority.starts_with('[') && bracket == std::string_view::npos) return "";
  return std::string(authority);
}

}  // namespace

bool splitAddress(std::string_view s, std::string* host, std::string* port) {
  std::string_view h, p;
  if (s.starts_with('[')) {
    size_t end = s.find(']');
    if (end == std::string_view::npos || end + 1 >= s.size() || s[end + 1] != ':') return false;
    h = s.substr(1, end - 1);
    p = s.substr(end + 2);
    if (h.find_first_of("[]") != std::string_view::npos) return false;
  } else {
    size_t colon = s.rfind(':');
    if (colon == std::string_view::npos) return false;
    h = s.substr(0, colon);
    p = s.substr(colon + 1);
    if (h.find_first_of(":[]") != std::string_view::npos) return false;
  }
  if (p.find_first_of("[]") != std::string_view::npos) return false;
  *host = h;
  *port = p;
  return true;
}

std::string normalizeServer(std::string_view text) {
  std::string s = trimSpace(text);
  if (s.ends_with('/')) s.pop_back();
  if (s.empty()) return "";
  if (s.starts_with("https://")) {
    std::string host = httpsHost(std::string_view(s).substr(8));
    return host.empty() ? "" : "https://" + host;
  }
  if (s.starts_with("http://")) s = s.substr(7);
  // Blanks before a cut-off path would otherwise end the address.
  s = trimSpace(s.substr(0, s.find_first_of("/?#")));
  // Nothing left of the host ("/path", "http://?x"): there is no address to connect to.
  if (s.empty() || hasBadChar(s)) return "";
  std::string host, port;
  bool hasPort = splitAddress(s, &host, &port);
  if (hasPort && host.empty()) return "";
  bool bracketed = !hasPort && s.starts_with('[') && s.find_first_of("[]", 1) == s.size() - 1 &&
                   s.ends_with(']');  // "[v6]"
  if (bracketed) {
    host = s.substr(1, s.size() - 2);
  } else if (!hasPort) {
    // A stray bracket is no part of an address; wrapping it in brackets of our own would nest
    // them deeper at every normalisation.
    if (s.find_first_of("[]") != std::string::npos) return "";
    host = s;
  }
  // Brackets hold an IPv6 address and nothing else.
  if (s.starts_with('[') && (!isIP(host) || host.find(':') == std::string::npos)) return "";
  if (bracketed) return s + ":47816";
  // A domain is always reached over https, also when "http://" was typed.
  if (!isIP(host) && host != "localhost" && host.find('.') != std::string::npos) {
    std::string checked = httpsHost(s);  // the same rules as for a typed "https://"
    return checked.empty() ? "" : "https://" + checked;
  }
  if (hasPort) return s;
  if (s.find(':') == std::string::npos) return s + ":47816";
  // More than one colon: an IPv6 address, or nothing usable.
  return isIP(s) ? "[" + s + "]:47816" : "";
}

bool testServer(const std::string& address) {
  if (address.empty()) return false;
  HttpRequest req;
  req.url = address.starts_with("http://") || address.starts_with("https://") ? address
                                                                              : "http://" + address;
  req.url += "/api/status";
  req.timeoutSec = 8;
  HttpReply reply = httpDo(req);
  if (!reply.error.empty()) return false;
  json j = parseJSON(reply.body);
  if (j.is_discarded() || !j.is_object()) return false;
  auto app = j.find("app");
  return app != j.end() && app->is_string() && app->get<std::string>() == "laventa";
}

}  // namespace kr
