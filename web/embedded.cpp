/*
 * Finds a web file's bytes by relative path, in the webFiles() table or, when a folder is given,
 * on disk at each call, with no fallback from the folder to the table.
 */
#include "web/embedded.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace kr {
namespace {

// Only plain relative names below the folder: no "..", no absolute or backslash paths.
bool plainRelative(std::string_view path) {
  if (path.empty() || path.front() == '/' || path.find('\\') != std::string_view::npos)
    return false;
  size_t start = 0;
  // The bound is <= so that an empty last part is still seen: "a/" reaches start 2, equal to its
  // size, and is refused, while "a/b" ends with start 4, past its size of 3.
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

const WebFile* findWebFile(std::string_view path) {
  for (const WebFile& f : webFiles()) {
    if (f.path == path) return &f;
  }
  return nullptr;
}

std::optional<std::string> readWebFile(std::string_view path, const std::string& dir) {
  if (!dir.empty()) {
    if (!plainRelative(path)) return std::nullopt;
    std::ifstream in(std::string(dir) + "/" + std::string(path), std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  const WebFile* f = findWebFile(path);
  if (!f) return std::nullopt;
  return std::string(f->data);
}

}  // namespace kr
