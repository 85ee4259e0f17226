// Zip archives made by hand for the spreadsheet tests and seeds, written by minizip.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace kr::test {

struct ZipEntry {
  std::string name;
  std::string content;
};

// The archive's bytes, each entry deflated (or stored when `deflate` is false).
std::string makeZip(const std::vector<ZipEntry>& entries, bool deflate = true);

// An .xlsx of hand-written parts: the package and workbook relationships for one worksheet
// part "xl/worksheets/sheet1.xml", with shared strings and styles when given.
std::string makeXlsx(const std::string& sheetXml, const std::string& sharedStrings = "",
                     const std::string& styles = "", const std::string& workbookPr = "");

}  // namespace kr::test
