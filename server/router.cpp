/*
 * Finds the handler for a request and runs it under the route's access rule. serveRoute passes the
 * path as sent to matchRoute, which splits it into segments, tests every route and keeps the most
 * specific match along with its wildcard values. When only the method is wrong the answer is 405
 * with the allowed methods, otherwise 404.
 */
#include "server/router.h"

#include <algorithm>

#include "server/auth.h"

namespace kr {
namespace {

struct Pattern {
  std::vector<std::string> segs;  // "{name}" segments are wildcards
  bool subtree = false;           // ended in "/": matches the path and everything below
};

// The segments of a path as sent; an escaped "/" ("%2F") stays inside its segment.
std::vector<std::string> splitPath(std::string_view path) {
  std::vector<std::string> out;
  if (path.starts_with('/')) path.remove_prefix(1);
  size_t start = 0;
  // The bound is inclusive so that a trailing slash yields a last empty segment: "/a/" gives "a"
  // and "", and "/" gives one empty segment.
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    out.push_back(decodePercent(path.substr(start, slash - start), false));
    start = slash + 1;
  }
  return out;
}

// A pattern is exact unless it ends in "/". "/{$}" becomes one empty segment and matches only the
// root, while "/" becomes no segments plus subtree and matches every path.
Pattern parsePattern(std::string_view p) {
  Pattern out;
  if (p.ends_with("/{$}")) {
    out.segs = splitPath(p.substr(0, p.size() - 3));  // keeps the final empty segment
    return out;
  }
  out.segs = splitPath(p);
  if (out.segs.back().empty()) {  // "/img/" -> ["img"] + subtree
    out.segs.pop_back();
    out.subtree = true;
  }
  return out;
}

bool isWildcard(const std::string& s) {
  return s.size() > 2 && s.front() == '{' && s.back() == '}';
}

// A subtree pattern needs at least its own segments, so "/img/" also matches "/img". A wildcard
// takes exactly one non-empty segment.
bool matchPath(const Pattern& p, const std::vector<std::string>& path,
               std::map<std::string, std::string, std::less<>>* params) {
  if (p.subtree ? path.size() < p.segs.size() : path.size() != p.segs.size()) return false;
  for (size_t i = 0; i < p.segs.size(); i++) {
    if (isWildcard(p.segs[i])) {
      if (path[i].empty()) return false;
      (*params)[p.segs[i].substr(1, p.segs[i].size() - 2)] = path[i];
    } else if (p.segs[i] != path[i]) {
      return false;
    }
  }
  return true;
}

// True when a is more specific than b; both match the same path.
bool moreSpecific(const Pattern& a, const Pattern& b) {
  size_t n = std::min(a.segs.size(), b.segs.size());
  for (size_t i = 0; i < n; i++) {
    bool wa = isWildcard(a.segs[i]), wb = isWildcard(b.segs[i]);
    // The leftmost difference decides: "/a/{x}" beats "/{x}/b" for the path "/a/b".
    if (wa != wb) return !wa;
  }
  if (a.segs.size() != b.segs.size()) return a.segs.size() > b.segs.size();
  return !a.subtree && b.subtree;
}

bool methodMatches(const std::string& routeMethod, std::string_view method) {
  // An empty route method accepts any method, and a GET route answers HEAD as well.
  return routeMethod.empty() || routeMethod == method || (routeMethod == "GET" && method == "HEAD");
}

}  // namespace

// An unknown name gives a static empty string, so the returned reference is valid in that case
// too.
const std::string& Call::param(std::string_view name) const {
  static const std::string kEmpty;
  auto it = params.find(name);
  return it == params.end() ? kEmpty : it->second;
}

void addRoute(Router& r, Route route) {
  r.routes.push_back(std::move(route));
}

// The match points into the router's own list, so adding a route while a match is in use could
// leave it dangling.
Match matchRoute(const Router& r, std::string_view method, std::string_view path) {
  Match m;
  auto segs = splitPath(path);
  Pattern best;
  std::vector<std::string> others;
  for (const Route& route : r.routes) {
    Pattern p = parsePattern(route.pattern);
    std::map<std::string, std::string, std::less<>> params;
    if (!matchPath(p, segs, &params)) continue;
    if (!methodMatches(route.method, method)) {
      others.push_back(route.method);
      continue;
    }
    // Between equally specific patterns a named method beats the any-method route; otherwise the
    // one added first stays.
    bool better = !m.route || moreSpecific(p, best) ||
                  (!moreSpecific(best, p) && m.route->method.empty() && !route.method.empty());
    if (better) {
      m.route = &route;
      best = p;
      m.params = std::move(params);
    }
  }
  if (!m.route && !others.empty()) {
    m.pathKnown = true;
    std::sort(others.begin(), others.end());
    others.erase(std::unique(others.begin(), others.end()), others.end());
    // Sorted and without repeats: routes for POST, GET and POST give "GET, HEAD, POST".
    for (const std::string& o : others) {
      if (!m.allow.empty()) m.allow += ", ";
      m.allow += o;
      if (o == "GET") m.allow += ", HEAD";
    }
  }
  return m;
}

void notFound(Response& res) {
  res.status = 404;
  res.setContent("404 page not found\n", "text/plain; charset=utf-8");
}

void serveRoute(const Router& r, const Request& req, Response& res) {
  // The raw target is preferred because its escapes are intact: splitting happens before decoding,
  // so "%2F" does not act as a separator.
  std::string_view sent = req.target.empty() ? req.path : std::string_view(req.target);
  Match m = matchRoute(r, req.method, sent.substr(0, sent.find('?')));
  if (!m.route) {
    if (!m.pathKnown) return notFound(res);
    res.status = 405;
    res.setHeader("Allow", m.allow);
    res.setContent("Method Not Allowed\n", "text/plain; charset=utf-8");
    return;
  }
  Call call{req, res, std::move(m.params)};
  runWithAccess(m.route->access, m.route->handler, call);
}

}  // namespace kr
