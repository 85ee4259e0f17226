// The web pages and images built into the executable.
#pragma once

#include <string_view>
#include <vector>

namespace kr {

struct WebFile {
  std::string_view path;  // relative to web/, "/" separated: "pages/index.html", "img/x.png"
  std::string_view data;
};

// Every embedded file, in build order.
const std::vector<WebFile>& webFiles();
// The file at that path, or null.
const WebFile* findWebFile(std::string_view path);

}  // namespace kr
