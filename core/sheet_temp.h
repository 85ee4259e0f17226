// The private folder where libxlsxwriter assembles a workbook: the library writes to files
// only, and opens them by narrow names.
#pragma once

#include <filesystem>
#include <string>

#include "core/status.h"

namespace kr {

// A new folder under the system's temporary folder that only this user may enter, removed
// with everything in it when the object goes.
class SheetTempFolder {
 public:
  SheetTempFolder() = default;
  ~SheetTempFolder();
  SheetTempFolder(const SheetTempFolder&) = delete;
  SheetTempFolder& operator=(const SheetTempFolder&) = delete;

  Status make();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The name C's fopen understands for a path: the UTF-8 name on Linux; on Windows, where fopen
// reads the ANSI code page, the short 8.3 form of an existing folder. "" when there is none.
std::string narrowPath(const std::filesystem::path& path);

}  // namespace kr
