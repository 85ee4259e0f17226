/*
 * Serves the embedded HTML pages, images and version info, and registers their routes, which are
 * all open to anyone. Page handlers differ only in the file they choose and share sendPage, which
 * forbids caching. Images go through handleImage, which takes the content type from the file's
 * extension. A file that cannot be read becomes a 404.
 */
#include "server/pages.h"

#include "core/config.h"
#include "core/settings.h"
#include "server/caller.h"
#include "server/reply.h"
#include "web/embedded.h"

namespace kr {
namespace {

void sendPage(Call& call, const char* name) {
  std::optional<std::string> page = readWebFile(name, settings().webDir);
  if (!page) return notFound(call.res);
  call.res.setHeader("Cache-Control", "no-store");
  call.res.setContent(std::move(*page), "text/html; charset=utf-8");
}

// The comparison is case-sensitive, so "a.PNG" gets the fallback type. The order of rows does not
// matter, since no extension here ends with another.
std::string typeByName(std::string_view name) {
  struct Row {
    std::string_view ext, type;
  };
  static constexpr Row kTypes[] = {
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".svg", "image/svg+xml"},
      {".ico", "image/x-icon"},
      {".mp4", "video/mp4"},
      {".mp3", "audio/mpeg"},
      {".wav", "audio/wav"},
      {".js", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
  };
  for (const Row& r : kTypes) {
    if (name.ends_with(r.ext)) return std::string(r.type);
  }
  return "application/octet-stream";
}

void handleImage(Call& call) {
  std::string_view path = call.req.path;
  path.remove_prefix(1);  // "img/…" as embedded
  // A path ending in "/" names no file and is not looked up.
  std::optional<std::string> file =
      path.ends_with('/') ? std::nullopt : readWebFile(path, settings().webDir);
  if (!file) return notFound(call.res);
  // The path views the request, not the file, so it can still be read after the contents are
  // moved.
  call.res.setContent(std::move(*file), typeByName(path));
}

// Phones get the small page unless the query has a non-empty "full": "/app?full=1" gives the full
// page, "/app?full=" does not.
void handleApp(Call& call) {
  bool phone = isMobileUA(call.req.header("User-Agent"));
  sendPage(call,
           phone && call.req.queryValue("full").empty() ? "pages/m.html" : "pages/index.html");
}

void handleMini(Call& call) {
  sendPage(call, "pages/m.html");
}
void handleLite(Call& call) {
  sendPage(call, "pages/lite.html");
}

void handleWebInfo(Call& call) {
  writeJSON(call.res, json{{"mode", "web"}, {"version", kVersion}});
}

void handleRoot(Call& call) {
  call.res.redirect("/app", 302);
}

}  // namespace

void addPageRoutes(Router& r) {
  // "/{$}" matches the bare root alone, so unknown paths are not redirected to the app.
  const Route rows[] = {
      {"GET", "/img/", Access::open, handleImage},
      {"GET", "/app", Access::open, handleApp},
      {"GET", "/m", Access::open, handleMini},
      {"GET", "/lite", Access::open, handleLite},
      {"GET", "/api/local/info", Access::open, handleWebInfo},
      {"GET", "/{$}", Access::open, handleRoot},
  };
  for (const Route& row : rows) addRoute(r, row);
}

}  // namespace kr
