// The web pages and images built into the executable.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kr {

struct WebFile {
  std::string_view path;  // as served, "/" separated: "pages/index.html", "img/x.png"
  std::string_view data;
};

// Every embedded file, in build order.
const std::vector<WebFile>& webFiles();
// The embedded file at that path, or null.
const WebFile* findWebFile(std::string_view path);

// The bytes to serve for that path. With `dir` set (KR_WEB_DIR, page development: the folder
// that scripts/web-assemble fills) the file is read from that folder, so a changed page shows
// without rebuilding the program; otherwise the embedded file. None when there is no such file.
std::optional<std::string> readWebFile(std::string_view path, const std::string& dir);

}  // namespace kr
