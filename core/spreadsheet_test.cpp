/*
 * Tests spreadsheets in both directions: workbooks from writeXlsx are read back through readSheet,
 * and hand-built archives check what readSheet accepts and refuses. Small helpers build the sheet
 * XML, the typed cells and the archives, while partText opens a finished workbook with ZipParts to
 * look at markup that the reader hides. The refusal tests lower the limits, so that small inputs
 * reach them, and match a fragment of the Russian message, so rewording a message can break them.
 */
#include "core/spreadsheet.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/sheet_zip.h"
#include "tests/test_zip.h"

namespace kr {
namespace {

using namespace std::string_literals;
using Rows = std::vector<std::vector<std::string>>;

const std::string kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

// The rows are pasted in unescaped, so they must already be well-formed XML. Cases that need
// broken markup or a DTD build the whole document themselves.
std::string sheetXml(const std::string& data) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet xmlns=\"" + kMain +
         "\"><sheetData>" + data + "</sheetData></worksheet>";
}

// Uses EXPECT because gtest's fatal ASSERT cannot be used in a function that returns a value.
// After a failure the rows are empty, so the caller's comparison normally fails as well.
Rows readOk(const std::string& bytes, const SheetLimits& limits = {}) {
  SheetTable t;
  Status s = readSheet(bytes, &t, limits);
  EXPECT_TRUE(s.isOk()) << s.message;
  return t.rows;
}

// The text of one part of an archive.
std::string partText(const std::string& zipBytes, const std::string& name) {
  // The archive keeps a view of zipBytes, which outlives it here.
  ZipParts zip(zipBytes);
  EXPECT_TRUE(zip.open().isOk());
  std::string out;
  // One MiB is plenty for the small parts these tests read; a larger part would fail the
  // expectation below.
  size_t budget = 1 << 20;
  Status s = zip.read(name, &budget, [&](std::string_view piece) {
    // A part may arrive in several pieces, so they are joined.
    out += piece;
    return Status::ok();
  });
  EXPECT_TRUE(s.isOk()) << s.message;
  return out;
}

SheetCell text(std::string t) {
  return {SheetCellKind::text, std::move(t), 0};
}
SheetCell number(double n) {
  return {SheetCellKind::number, "", n};
}
SheetCell date(std::string d) {
  return {SheetCellKind::date, std::move(d), 0};
}

TEST(writeXlsx, ReadsBackTypedCellsAndFormulaLookingTexts) {
  // The first row holds valid values of every kind. The second mixes real numbers with texts that
  // look like numbers or formulas, and a date cell whose text is no date. The third has a control
  // character, a line break, an empty text and an empty date. Its last cell is filled, so the
  // empty ones before it must survive reading.
  SheetOut sheet{
      "Клиенты",
      {{"Имя", 0}, {"Телефон", 0}, {"Сумма", 0}, {"Вылет", 0}, {"Заметки", 30}},
      {{text("Анна"), text("+998 90 123-45-67"), number(1200.5), date("2027-03-12"), text("=1+1")},
       {text("@x"), number(998901234567), number(-5), date("не дата"), text("-5")},
       {text("a\x01"
             "b"),
        text(""), text("строка 1\nстрока 2"), date(""), text("+CMD")}}};
  std::string bytes;
  Status s = writeXlsx({sheet}, &bytes);
  // Stops the test here, since nothing below means anything without a workbook.
  ASSERT_TRUE(s.isOk()) << s.message;
  // A date cell that does not hold a date comes back as its own text, and the control character is
  // unchanged. The number 998901234567 must not turn into exponent notation.
  EXPECT_EQ(readOk(bytes), (Rows{{"Имя", "Телефон", "Сумма", "Вылет", "Заметки"},
                                 {"Анна", "+998 90 123-45-67", "1200.5", "2027-03-12", "=1+1"},
                                 {"@x", "998901234567", "-5", "не дата", "-5"},
                                 {"a\x01"
                                  "b",
                                  "", "строка 1\nстрока 2", "", "+CMD"}}));

  // Reading back cannot tell a formula from a text, because the reader gives a formula's cached
  // value. The markup itself has to be searched.
  std::string xml = partText(bytes, "xl/worksheets/sheet1.xml");
  EXPECT_EQ(xml.find("<f>"), std::string::npos) << "no text may become a formula";
  EXPECT_NE(xml.find("<pane"), std::string::npos) << "the header row is frozen";
  // The closing quote is left out so that a width with a fractional part also matches.
  EXPECT_NE(xml.find("width=\"30"), std::string::npos) << "a given width is kept";
  std::string styles = partText(bytes, "xl/styles.xml");
  EXPECT_NE(styles.find("dd.mm.yyyy"), std::string::npos);
  EXPECT_NE(styles.find("<b/>"), std::string::npos);
}

// The first two names differ just in case once the forbidden characters are gone, so the second
// gets " (2)". The third loses its outer apostrophes and is cut to Excel's 31 characters. The
// empty name becomes "Лист".
TEST(writeXlsx, MakesSheetNamesValidAndUnique) {
  std::vector<SheetOut> sheets = {{"Отчёт: [март]/2027", {}, {}},
                                  {"отчёт [март]2027", {}, {}},
                                  {"'Очень длинное название листа для отчёта'", {}, {}},
                                  {"", {}, {}}};
  std::string bytes;
  ASSERT_TRUE(writeXlsx(sheets, &bytes).isOk());
  std::string book = partText(bytes, "xl/workbook.xml");
  // The needles include both quotes, so a name with an unexpected suffix would not match.
  for (const char* name : {"name=\"Отчёт март2027\"", "name=\"отчёт март2027 (2)\"",
                           "name=\"Очень длинное название листа дл\"", "name=\"Лист\""}) {
    EXPECT_NE(book.find(name), std::string::npos) << name << " in " << book;
  }
}

TEST(readSheet, ReadsHandWrittenWorkbook) {
  // Shared strings: rich text runs joined, phonetic hints left out, an escaped line break.
  std::string strings =
      "<sst xmlns=\"" + kMain +
      "\"><si><t>Имя</t></si>"
      "<si><r><rPr><b/></rPr><t>Тел</t></r><r><t xml:space=\"preserve\">ефон</t></r>"
      "<rPh sb=\"0\" eb=\"1\"><t>ふりがな</t></rPh></si>"
      "<si><t>две_x000D_\nстроки</t></si></sst>";
  // Style 1: built-in date 14; style 2: a custom d/m/y format; style 3: a time; style 4: money.
  std::string styles =
      "<styleSheet xmlns=\"" + kMain +
      "\"><numFmts count=\"3\">"
      "<numFmt numFmtId=\"164\" formatCode=\"dd/mm/yyyy;@\"/>"
      "<numFmt numFmtId=\"165\" formatCode=\"[h]:mm\"/>"
      "<numFmt numFmtId=\"166\" formatCode=\"#,##0.00\\ &quot;сум&quot;\"/></numFmts>"
      "<cellStyleXfs><xf numFmtId=\"14\"/></cellStyleXfs>"
      "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"164\"/>"
      "<xf numFmtId=\"165\"/><xf numFmtId=\"166\"/></cellXfs></styleSheet>";
  // Row 1 skips column B and row 2 is absent, and both gaps must show up as empty. The cells of
  // row 4 have no references, so they take the next columns from A on. M3 and XFD3 carry just a
  // style, and rows 5 and 9 hold no value, so all of these are dropped from the end.
  std::string data =
      "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"C1\" t=\"s\"><v>1</v></c></row>"
      "<row r=\"3\"><c r=\"A3\" t=\"inlineStr\"><is><r><t>Ан</t></r><r><t>на</t></r></is></c>"
      "<c r=\"B3\"><v>998901234567</v></c><c r=\"C3\"><v>4.4000000000000004</v></c>"
      "<c r=\"D3\" s=\"1\"><v>46458</v></c><c r=\"E3\" s=\"2\"><v>46458.75</v></c>"
      "<c r=\"F3\" t=\"b\"><v>1</v></c><c r=\"G3\"><f>B3*2</f><v>1.5E-3</v></c>"
      "<c r=\"H3\" t=\"str\"><f>A3&amp;\"!\"</f><v>Анна!</v></c>"
      "<c r=\"I3\" s=\"3\"><v>1.5</v></c><c r=\"J3\" s=\"4\"><v>12.5</v></c>"
      "<c r=\"K3\" t=\"e\"><v>#N/A</v></c><c r=\"L3\" t=\"s\"><v>2</v></c>"
      "<c r=\"M3\" s=\"1\"/><c r=\"XFD3\" s=\"2\"/></row>"
      "<row r=\"4\"><c><v>7</v></c><c><v>8</v></c></row>"
      "<row r=\"5\"><c r=\"A5\" t=\"s\"/></row><row r=\"9\"/>";
  // Serial 46458 is 2027-03-12, and the .75 in E3 is a time of day that is dropped. I3 and J3 have
  // time and money formats, so they stay numbers. Style numbers count from the cellXfs list alone:
  // if the entry in cellStyleXfs counted too, style 1 would point to the general format and D3
  // would be read as a number.
  EXPECT_EQ(readOk(test::makeXlsx(sheetXml(data), strings, styles)),
            (Rows{{"Имя", "", "Телефон"},
                  {},
                  {"Анна", "998901234567", "4.4", "2027-03-12", "2027-03-12", "TRUE", "0.0015",
                   "Анна!", "1.5", "12.5", "#N/A", "две\r\nстроки"},
                  {"7", "8"}}));

  // The same serial in a workbook that counts from 1904.
  std::string dated = sheetXml("<row r=\"1\"><c r=\"A1\" s=\"1\"><v>46458</v></c></row>");
  // The 1904 calendar starts 1462 days later, so the same serial moves from 2027-03-12 to
  // 2031-03-13.
  EXPECT_EQ(readOk(test::makeXlsx(dated, "", styles, "<workbookPr date1904=\"1\"/>")),
            (Rows{{"2031-03-13"}}));
  // The attribute's value decides, not its presence, and the word "false" must be understood as
  // well as a digit.
  EXPECT_EQ(readOk(test::makeXlsx(dated, "", styles, "<workbookPr date1904=\"false\"/>")),
            (Rows{{"2027-03-12"}}));
}

// The workbook lists a chart sheet, then sheet2.xml, then sheet1.xml. The chart must be skipped
// and "два" returned; choosing by file name or by order in the archive would give "один".
TEST(readSheet, TakesTheFirstWorksheetInWorkbookOrder) {
  const std::string ns = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  // Builds one relationship entry. The targets passed in cover an absolute path, a relative one,
  // and one with "..", and "." to resolve.
  auto rel = [&](const char* id, const char* type, const char* target) {
    return "<Relationship Id=\""s + id + "\" Type=\"" + ns + "/" + type + "\" Target=\"" + target +
           "\"/>";
  };
  std::string bytes = test::makeZip({
      {"_rels/.rels",
       "<Relationships>" + rel("r1", "officeDocument", "/Book/main.xml") + "</Relationships>"},
      {"Book/main.xml",
       "<x:workbook xmlns:x=\"" + kMain + "\" xmlns:r=\"" + ns +
           "\"><x:sheets><x:sheet name=\"Диаграмма\" r:id=\"c\"/>"
           "<x:sheet name=\"Второй\" r:id=\"b\"/><x:sheet name=\"Первый\" r:id=\"a\"/>"
           "</x:sheets></x:workbook>"},
      {"Book/_rels/main.xml.rels", "<Relationships>" + rel("a", "worksheet", "sheets/sheet1.xml") +
                                       rel("b", "worksheet", "../Book/sheets/./sheet2.xml") +
                                       rel("c", "chartsheet", "charts/chart1.xml") +
                                       "</Relationships>"},
      {"Book/sheets/sheet1.xml",
       sheetXml("<row><c t=\"inlineStr\"><is><t>один</t></is></c></row>")},
      {"Book/sheets/sheet2.xml",
       "<x:worksheet xmlns:x=\"" + kMain +
           "\"><x:sheetData><x:row><x:c t=\"inlineStr\">"
           "<x:is><x:t>два</x:t></x:is></x:c></x:row></x:sheetData></x:worksheet>"},
  });
  EXPECT_EQ(readOk(bytes), (Rows{{"два"}}));
}

// A deflated part that unpacks to `size` bytes of a sheet's white space.
std::string bombXlsx(size_t size) {
  std::string xml = "<worksheet><sheetData>";
  // White space between tags makes no cells, so the row, column and cell limits stay out of the
  // way. It also deflates to a tiny fraction of its size, which keeps the archive under the file
  // size limit.
  xml.append(size, ' ');
  xml += "</sheetData></worksheet>";
  return test::makeXlsx(xml);
}

// Sets every size an archive claims for its entries' unpacked bytes (local and central
// headers) to `claimed`.
std::string claimSize(std::string zip, uint32_t claimed) {
  // The unpacked size sits 22 bytes into a local header and 24 bytes into a central one.
  for (auto [sig, offset] : {std::pair{"PK\x03\x04"s, 22}, std::pair{"PK\x01\x02"s, 24}}) {
    for (size_t at = zip.find(sig); at != std::string::npos; at = zip.find(sig, at + 4)) {
      // Zip fields are little-endian and the value is copied in the machine's own order, so this
      // helper expects a little-endian machine.
      std::memcpy(zip.data() + at + offset, &claimed, 4);
    }
  }
  return zip;
}

TEST(readSheet, RefusesHostileFiles) {
  // Limits low enough for short inputs to cross: four rows against 3, eleven bytes in a cell
  // against 10, 100001 bytes of file against 100000. maxCells keeps its default, so it cannot be
  // what refuses a case here.
  SheetLimits small;
  small.maxRows = 3;
  small.maxColumns = 3;
  small.maxCellBytes = 10;
  small.maxUnpackedBytes = 1 << 20;
  small.maxFileBytes = 100000;
  // The expected message is the DTD refusal, so the document must be stopped at its DOCTYPE,
  // before any entity is expanded.
  std::string laughs =
      "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\">"
      "<!ENTITY lol2 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">]>"
      "<worksheet><sheetData><row><c t=\"inlineStr\"><is><t>&lol2;</t></is></c></row>"
      "</sheetData></worksheet>";
  std::string external =
      "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>"
      "<worksheet><sheetData><row><c t=\"inlineStr\"><is><t>&e;</t></is></c></row>"
      "</sheetData></worksheet>";
  // Cut in half for one case below. A zip's directory is at its end, so the half has none and
  // cannot be opened.
  std::string good = test::makeXlsx(sheetXml("<row><c><v>1</v></c></row>"));
  // The compound file signature, some filler, then "EncryptionInfo" in UTF-16LE, which is what
  // readSheet looks for. The .xls case has the same signature without that name and must get the
  // other message.
  std::string encrypted = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"s + std::string(64, '\0') +
                          "E\0n\0c\0r\0y\0p\0t\0i\0o\0n\0I\0n\0f\0o\0"s;
  std::string fourRows;
  for (int i = 0; i < 4; ++i) fourRows += "<row><c><v>1</v></c></row>";
  struct Case {
    const char* what;
    std::string bytes;
    const char* message;  // a part of the text the user reads
  };
  // XFD is the last column Excel has, so XFE1 counts as damage and not as too many columns.
  // XFD1048576 breaks both the row and the column limit, and the row message is expected. The
  // archive with the false size unpacks to about 64 KiB, well within the 1 MiB budget, so it tests
  // the false size and not the budget.
  const std::vector<Case> cases = {
      {"zip bomb", bombXlsx(8 << 20), "слишком большой объём"},
      {"zip claiming a small size", claimSize(bombXlsx(1 << 16), 100), "повреждён"},
      {"far reference", test::makeXlsx(sheetXml("<row><c r=\"XFD1048576\"><v>1</v></c></row>")),
       "больше 3 строк"},
      {"far column", test::makeXlsx(sheetXml("<row><c r=\"XFD1\"><v>1</v></c></row>")),
       "больше 3 столбцов"},
      {"reference past XFD", test::makeXlsx(sheetXml("<row><c r=\"XFE1\"><v>1</v></c></row>")),
       "повреждён"},
      {"too many rows", test::makeXlsx(sheetXml(fourRows)), "больше 3 строк"},
      {"long cell",
       test::makeXlsx(sheetXml("<row><c t=\"inlineStr\"><is><t>12345678901</t></is></c></row>")),
       "больше 10 байт"},
      {"billion laughs", test::makeXlsx(laughs), "DTD"},
      {"external entity", test::makeXlsx(external), "DTD"},
      {"broken XML", test::makeXlsx("<worksheet><sheetData><row>"), "ошибка в разметке"},
      {"shared string out of range", test::makeXlsx(sheetXml("<row><c t=\"s\"><v>5</v></c></row>")),
       "повреждён"},
      {"truncated zip", good.substr(0, good.size() / 2), "повреждён"},
      {"zip without a workbook", test::makeZip({{"word/document.xml", "<document/>"}}),
       "не таблица Excel"},
      {"binary .xls", "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"s + std::string(512, '\0'),
       "Файл .xls не поддерживается — сохраните его в Excel как .xlsx или .csv"},
      {"password-protected .xlsx", encrypted, "защищён паролем"},
      {"empty file", "", "Файл пуст"},
      {"too large a file", std::string(100001, 'a'), "больше 100000 байт"},
      {"binary data", "\x89PNG\r\n\x1A\n\x00\x00\x00\rIHDR"s, "не похож на таблицу"},
  };
  for (const Case& c : cases) {
    SheetTable t;
    // Starts with a row in the table to show that a refusal clears what the caller had there.
    t.rows = {{"left over"}};
    Status s = readSheet(c.bytes, &t, small);
    EXPECT_EQ(s.fault, Fault::badInput) << c.what;
    EXPECT_NE(s.message.find(c.message), std::string::npos) << c.what << ": " << s.message;
    EXPECT_TRUE(t.rows.empty()) << c.what;
  }
}

TEST(readSheet, StopsAZipBombAtTheDefaultLimit) {
  SheetTable t;
  // 210 MiB of spaces goes past the default 200 MiB budget, while the packed file stays far below
  // the 20 MiB file limit. The message shows that the unpacking was stopped, not the upload size.
  Status s = readSheet(bombXlsx(size_t{210} << 20), &t);
  EXPECT_EQ(s.fault, Fault::badInput);
  EXPECT_NE(s.message.find("слишком большой объём"), std::string::npos) << s.message;
}

// XFD is column 16384 and the last row is 1048576, both far past the default limits, yet cells
// with a style and no value are neither counted nor refused.
TEST(readSheet, EmptyCellsFarAwayCostNothing) {
  SheetLimits limits;
  limits.maxCells = 10;
  std::string data =
      "<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"XFD1\" s=\"1\"/></row>"
      "<row r=\"1048576\"><c r=\"XFD1048576\" s=\"1\"/></row>";
  EXPECT_EQ(readOk(test::makeXlsx(sheetXml(data)), limits), (Rows{{"1"}}));
  // Filled cells between the ends of a row do count.
  SheetTable t;
  // K is the 11th column, so one filled cell there costs 11 cells with the ten empty ones before
  // it, one more than allowed.
  Status s = readSheet(test::makeXlsx(sheetXml("<row><c r=\"K1\"><v>1</v></c></row>")), &t, limits);
  EXPECT_NE(s.message.find("больше 10 ячеек"), std::string::npos) << s.message;
}

}  // namespace
}  // namespace kr
