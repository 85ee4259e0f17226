// Zip archives for tests, written through minizip into a temporary file.
#include "tests/test_zip.h"

#include <zip.h>

#include <stdexcept>

#include "tests/test_util.h"

namespace kr::test {

std::string makeZip(const std::vector<ZipEntry>& entries, bool deflate) {
  TempDir dir;
  std::string path = dir.file("t.zip");
  zipFile zf = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  if (!zf) throw std::runtime_error("zipOpen64 failed");
  for (const ZipEntry& e : entries) {
    zip_fileinfo info{};
    int rc = zipOpenNewFileInZip64(zf, e.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                   deflate ? Z_DEFLATED : 0, deflate ? 6 : 0,
                                   e.content.size() > 0xFFFFFFF0u);
    if (rc == ZIP_OK && !e.content.empty()) {
      // In pieces: a single write is limited to an unsigned length.
      for (size_t at = 0; at < e.content.size() && rc == ZIP_OK; at += 1 << 24) {
        size_t n = std::min<size_t>(1 << 24, e.content.size() - at);
        rc = zipWriteInFileInZip(zf, e.content.data() + at, static_cast<unsigned>(n));
      }
    }
    if (rc == ZIP_OK) rc = zipCloseFileInZip(zf);
    if (rc != ZIP_OK) throw std::runtime_error("writing a zip entry failed");
  }
  if (zipClose(zf, nullptr) != ZIP_OK) throw std::runtime_error("zipClose failed");
  return readAll(path);
}

std::string makeXlsx(const std::string& sheetXml, const std::string& sharedStrings,
                     const std::string& styles, const std::string& workbookPr) {
  const std::string ns = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  std::string rels =
      "<?xml version=\"1.0\"?><Relationships "
      "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" Type=\"" +
      ns + "/worksheet\" Target=\"worksheets/sheet1.xml\"/>";
  if (!sharedStrings.empty()) {
    rels += "<Relationship Id=\"rId2\" Type=\"" + ns +
            "/sharedStrings\" Target=\"sharedStrings.xml\"/>";
  }
  if (!styles.empty()) {
    rels += "<Relationship Id=\"rId3\" Type=\"" + ns + "/styles\" Target=\"styles.xml\"/>";
  }
  rels += "</Relationships>";
  std::vector<ZipEntry> parts = {
      {"_rels/.rels",
       "<?xml version=\"1.0\"?><Relationships "
       "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
       "<Relationship Id=\"rId1\" Type=\"" +
           ns +
           "/officeDocument\" "
           "Target=\"xl/workbook.xml\"/></Relationships>"},
      {"xl/workbook.xml",
       "<?xml version=\"1.0\"?><workbook "
       "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" xmlns:r=\"" +
           ns + "\">" + workbookPr +
           "<sheets><sheet name=\"Лист1\" sheetId=\"1\" r:id=\"rId1\"/>"
           "</sheets></workbook>"},
      {"xl/_rels/workbook.xml.rels", rels},
      {"xl/worksheets/sheet1.xml", sheetXml},
  };
  if (!sharedStrings.empty()) parts.push_back({"xl/sharedStrings.xml", sharedStrings});
  if (!styles.empty()) parts.push_back({"xl/styles.xml", styles});
  return makeZip(parts);
}

}  // namespace kr::test
