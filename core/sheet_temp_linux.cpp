// File names for C's fopen on Linux: the UTF-8 bytes themselves.
#include "core/files.h"
#include "core/sheet_temp.h"

namespace kr {

std::string narrowPath(const std::filesystem::path& path) {
  return pathText(path);
}

}  // namespace kr
