// Which kind of file a spreadsheet is, told by its first bytes, and the limits every kind
// shares.
#include "core/spreadsheet.h"

#include "core/sheet_csv.h"
#include "core/sheet_xlsx.h"

namespace kr {

namespace {

bool startsWith(std::string_view s, std::string_view head) {
  return s.substr(0, head.size()) == head;
}

std::string sizeText(size_t bytes) {
  if (bytes >= (1 << 20)) return std::to_string(bytes >> 20) + " МБ";
  return std::to_string(bytes) + " байт";
}

// An OLE compound file is an old binary .xls or a password-protected .xlsx, whose encrypted
// package sits in the compound file beside a stream named "EncryptionInfo".
Status oleFile(std::string_view bytes) {
  static constexpr char kEncryptionInfo[] = "E\0n\0c\0r\0y\0p\0t\0i\0o\0n\0I\0n\0f\0o\0";
  if (bytes.find(std::string_view(kEncryptionInfo, sizeof kEncryptionInfo - 1)) !=
      std::string_view::npos) {
    return Status::fail(Fault::badInput,
                        "Файл защищён паролем — снимите пароль в Excel и загрузите снова");
  }
  return Status::fail(Fault::badInput,
                      "Файл .xls не поддерживается — сохраните его в Excel как .xlsx или .csv");
}

}  // namespace

Status readSheet(std::string_view bytes, SheetTable* out, const SheetLimits& limits) {
  out->rows.clear();
  if (bytes.empty()) return Status::fail(Fault::badInput, "Файл пуст");
  if (bytes.size() > limits.maxFileBytes) {
    return Status::fail(Fault::badInput,
                        "Файл слишком большой: больше " + sizeText(limits.maxFileBytes));
  }
  SheetTable table;
  Status s;
  if (startsWith(bytes, "PK\x03\x04") || startsWith(bytes, "PK\x05\x06")) {
    s = readXlsx(bytes, limits, &table);
  } else if (startsWith(bytes, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) {
    s = oleFile(bytes);
  } else {
    s = readCsv(bytes, limits, &table);
  }
  if (s.isOk()) *out = std::move(table);
  return s;
}

}  // namespace kr
