// File names for C's fopen on Windows, which reads them in the ANSI code page: a temporary
// folder under a user name in another script only has such a name in its short 8.3 form.
#include <windows.h>

#include "core/sheet_temp.h"

namespace kr {

std::string narrowPath(const std::filesystem::path& path) {
  std::wstring wide = path.wstring();
  DWORD n = GetShortPathNameW(wide.c_str(), nullptr, 0);
  if (n > 0) {
    std::wstring shortName(n, L'\0');
    n = GetShortPathNameW(wide.c_str(), shortName.data(), n);
    if (n > 0) wide = shortName.substr(0, n);
  }
  BOOL lossy = FALSE;
  int len = WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                nullptr, &lossy);
  if (len <= 0 || lossy) return "";
  std::string out(static_cast<size_t>(len), '\0');
  WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), out.data(), len,
                      nullptr, nullptr);
  return out;
}

}  // namespace kr
