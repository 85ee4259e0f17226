// A private temporary folder for building a workbook.
#include "core/sheet_temp.h"

#include <system_error>

#include "core/crypto.h"
#include "core/files.h"

namespace kr {

SheetTempFolder::~SheetTempFolder() {
  // The path is empty until make() has succeeded, so there is nothing to remove before that.
  if (path_.empty()) return;
  std::error_code ec;
  // The error_code form reports a failed removal without throwing, which a destructor must not do.
  std::filesystem::remove_all(path_, ec);
}

Status SheetTempFolder::make() {
  std::error_code ec;
  std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  if (ec) return Status::fail(Fault::storage, "Нет временной папки: " + ec.message());
  std::filesystem::path dir = base / ("kr-sheet-" + randHex(8));
  if (Status s = makeFolders(pathText(dir)); !s.isOk()) return s;
  path_ = dir;
  return Status::ok();
}

}  // namespace kr
