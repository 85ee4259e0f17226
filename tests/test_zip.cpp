// Zip archives for tests, written through minizip into a temporary file.
#include "tests/test_zip.h"

#include <zip.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace kr::test {

namespace {

// A file of its own in the temporary folder, removed on leaving; an ASCII name, since minizip
// opens it with the C library. No test helper beyond the standard library, so that the
// Windows build's tests use this too.
struct TempZip {
  std::filesystem::path path;
  TempZip() {
    // Two random numbers in the name keep archives made at the same moment, by this or another
    // test process, in separate files.
    std::random_device rd;
    path = std::filesystem::temp_directory_path() /
           ("kr-test-" + std::to_string(rd()) + std::to_string(rd()) + ".zip");
  }
  ~TempZip() {
    // With an error code the removal reports failure without throwing; an exception leaving this
    // destructor would end the program.
    std::error_code ec;
    std::filesystem::remove(path, ec);
  }
};

}  // namespace

std::string makeZip(const std::vector<ZipEntry>& entries, bool deflate) {
  TempZip file;
  std::string path = file.path.string();
  zipFile zf = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  if (!zf) throw std::runtime_error("zipOpen64 failed");
  for (const ZipEntry& e : entries) {
    zip_fileinfo info{};
    // Method 0 stores the bytes as they are. The last argument turns on the zip64 form for an
    // entry close to the 4 GiB that 32-bit size fields can hold.
    int rc = zipOpenNewFileInZip64(zf, e.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                   deflate ? Z_DEFLATED : 0, deflate ? 6 : 0,
                                   e.content.size() > 0xFFFFFFF0u);
    // An empty entry skips the write but is still opened and closed, so it appears in the archive
    // with length zero.
    if (rc == ZIP_OK && !e.content.empty()) {
      // In pieces: a single write is limited to an unsigned length.
      for (size_t at = 0; at < e.content.size() && rc == ZIP_OK; at += 1 << 24) {
        // Pieces are 16 MiB: 40 MiB of content goes out as 16, 16 and 8. A failed piece ends the
        // loop and its code reaches the check below.
        size_t n = std::min<size_t>(1 << 24, e.content.size() - at);
        rc = zipWriteInFileInZip(zf, e.content.data() + at, static_cast<unsigned>(n));
      }
    }
    // Closing only after success keeps the first error in rc instead of replacing it.
    if (rc == ZIP_OK) rc = zipCloseFileInZip(zf);
    if (rc != ZIP_OK) throw std::runtime_error("writing a zip entry failed");
  }
  // Closing writes the archive's central directory, so the file can be read back only after this.
  if (zipClose(zf, nullptr) != ZIP_OK) throw std::runtime_error("zipClose failed");
  // Declared after `file`, the stream is destroyed first, and Windows can then delete the file.
  std::ifstream in(file.path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string makeXlsx(const std::string& sheetXml, const std::string& sharedStrings,
                     const std::string& styles, const std::string& workbookPr) {
  const std::string ns = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  std::string rels =
      "<?xml version=\"1.0\"?><Relationships "
      "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" Type=\"" +
      ns + "/worksheet\" Target=\"worksheets/sheet1.xml\"/>";
  // The same two conditions decide below which parts are added, so a relationship is never written
  // for a part left out.
  if (!sharedStrings.empty()) {
    rels += "<Relationship Id=\"rId2\" Type=\"" + ns +
            "/sharedStrings\" Target=\"sharedStrings.xml\"/>";
  }
  if (!styles.empty()) {
    rels += "<Relationship Id=\"rId3\" Type=\"" + ns + "/styles\" Target=\"styles.xml\"/>";
  }
  rels += "</Relationships>";
  // workbookPr goes in as raw XML ahead of the sheets, and the sheet's r:id must match rId1 in the
  // workbook's relationships.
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
