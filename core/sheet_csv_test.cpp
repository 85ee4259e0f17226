/*
 * Tests the CSV code from two sides: whole files go through readSheet, which shows decoding,
 * delimiter choice, quoting and limits working together, while csvDelimiter and csvNeedsGuard are
 * also called directly on short texts. The last test writes rows with writeCsv, compares the exact
 * bytes and reads them back, so writer and reader have to agree on quotes, line ends and empty
 * rows.
 */
#include "core/sheet_csv.h"

#include <gtest/gtest.h>

#include "core/spreadsheet.h"

namespace kr {
namespace {

using namespace std::string_literals;
using Rows = std::vector<std::vector<std::string>>;

TEST(readSheet, ReadsCsvInItsEncodingsDelimitersAndLineEnds) {
  struct Case {
    const char* what;
    std::string bytes;
    Rows rows;
  };
  // The UTF-16 case needs the "s" suffix, since a plain literal would end at its first zero byte.
  // That literal is also split before "1", because \x00 followed by 1 would be read as one longer
  // escape. Its bytes 3D D8 00 DE are a surrogate pair for one emoji.
  const std::vector<Case> cases = {
      {"UTF-8 with BOM, commas, LF",
       "\xEF\xBB\xBFИмя,Телефон\nАнна,+998901234567\n",
       {{"Имя", "Телефон"}, {"Анна", "+998901234567"}}},
      {"semicolons beat commas inside cells, CRLF",
       "Имя;Заметка\r\nАнна;да, звонить\r\nБорис;нет, не звонить\r\n",
       {{"Имя", "Заметка"}, {"Анна", "да, звонить"}, {"Борис", "нет, не звонить"}}},
      {"quotes: escapes, delimiters and line breaks inside, CR line ends",
       "a;\"b;\"\"c\"\"\"\r\"две\r\nстроки\";x\r",
       {{"a", "b;\"c\""}, {"две\r\nстроки", "x"}}},
      {"Windows-1251",
       "\xC8\xEC\xFF;\xD2\xE5\xEB\xE5\xF4\xEE\xED\n\xA8\xEB\xEA\xE0;\xB9 5\n",
       {{"Имя", "Телефон"}, {"Ёлка", "№ 5"}}},
      {"UTF-16 LE with BOM, tabs (Excel's Unicode text)",
       "\xFF\xFE\x18\x04\x3C\x04\x4F\x04\t\x00\x3D\xD8\x00\xDE\r\x00\n\x00"
       "1\x00\t\x00\x32\x00\r\x00\n\x00"s,
       {{"Имя", "😀"}, {"1", "2"}}},
      {"gaps kept, trailing empties dropped",
       "a,,c,,\n\n,b\n\n\n,,\n",
       {{"a", "", "c"}, {}, {"", "b"}}},
      {"a quote inside an unquoted cell is text", "5\" дюймов;x\n", {{"5\" дюймов", "x"}}},
      {"no final line end", "x\ty\n1\t2", {{"x", "y"}, {"1", "2"}}},
      {"one column", "Имя\nАнна\n", {{"Имя"}, {"Анна"}}},
  };
  for (const Case& c : cases) {
    SheetTable t;
    Status s = readSheet(c.bytes, &t);
    EXPECT_TRUE(s.isOk()) << c.what << ": " << s.message;
    EXPECT_EQ(t.rows, c.rows) << c.what;
  }
}

// The limits are tiny so that each case passes exactly one of them by one: a third row, a third
// column, a sixth byte inside quotes and outside them. The NUL case is refused for its content,
// not its size.
TEST(readSheet, RefusesCsvPastItsLimits) {
  SheetLimits limits;
  limits.maxRows = 2;
  limits.maxColumns = 2;
  limits.maxCellBytes = 5;
  struct Case {
    std::string bytes;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"a\nb\nc\n", "В таблице больше 2 строк"},
      {"a;b;c\n", "В таблице больше 2 столбцов"},
      {"a\n\"123456\"\n", "Строка 2: в ячейке больше 5 байт"},
      {"a\n123456\n", "Строка 2: в ячейке больше 5 байт"},
      {"a\0b\n"s, "не похож на таблицу"},
  };
  for (const Case& c : cases) {
    SheetTable t;
    Status s = readSheet(c.bytes, &t, limits);
    EXPECT_EQ(s.fault, Fault::badInput) << c.bytes;
    EXPECT_NE(s.message.find(c.message), std::string::npos) << s.message;
    // A refused file leaves the table as it was, even when earlier rows were read without trouble.
    EXPECT_TRUE(t.rows.empty());
  }
  // Empty lines past the last row are not rows.
  SheetTable t;
  // The four extra line ends give empty cells in 0-based rows 2 to 5, past the limit of two rows;
  // SheetGrid::put accepts empty text before it checks the row.
  EXPECT_TRUE(readSheet("a\nb\n\n\n\n\n", &t, limits).isOk());
}

// In the second text the four commas stand inside quotes and don't count, so the semicolon wins.
TEST(csvDelimiter, CountsOutsideQuotesOnTheFirstLines) {
  EXPECT_EQ(csvDelimiter("a,b,c\n1,2,3\n"), ',');
  EXPECT_EQ(csvDelimiter("a;b\n\"1,2,3,4,5\";6\n"), ';');
  EXPECT_EQ(csvDelimiter("a\tb;c\n1\t2\n"), '\t');
  EXPECT_EQ(csvDelimiter("one column\n"), ',');
}

// "+" and "-" alone have no digit and are guarded. "a=b" and "5-3" don't begin with a formula
// character, so they stay as they are.
TEST(csvNeedsGuard, GuardsFormulasButNotPhonesOrNumbers) {
  for (const char* cell : {"=1+1", "=HYPERLINK(\"x\")", "+CMD", "-2+3+cmd|' /C calc'!A0",
                           "@SUM(A1)", "\tx", "\rx", "+", "-"}) {
    EXPECT_TRUE(csvNeedsGuard(cell)) << cell;
  }
  for (const char* cell : {"", "Анна", "+998 (90) 123-45-67", "-5", "-12.5", "+7 912 000 00 00",
                           "a=b", "5-3", "-1200,5"}) {
    EXPECT_FALSE(csvNeedsGuard(cell)) << cell;
  }
}

TEST(writeCsv, QuotesGuardsAndReadsBack) {
  Rows rows = {{"Имя", "Телефон", "Заметка"},
               {"Анна; Борис", "+998 90 123-45-67", "=1+1"},
               {"две\nстроки", "-5", "сказал \"да\""},
               {},
               {"@x"}};
  std::string csv = writeCsv(rows);
  EXPECT_EQ(csv,
            "\xEF\xBB\xBFИмя;Телефон;Заметка\r\n"
            "\"Анна; Борис\";+998 90 123-45-67;'=1+1\r\n"
            "\"две\nстроки\";-5;\"сказал \"\"да\"\"\"\r\n"
            "\r\n"
            "'@x\r\n");
  SheetTable t;
  ASSERT_TRUE(readSheet(csv, &t).isOk());
  // The apostrophe is part of the written text and reading doesn't take it off, so the two guarded
  // cells come back changed. The empty row survives because a filled one follows it.
  Rows guarded = rows;
  guarded[1][2] = "'=1+1";
  guarded[4][0] = "'@x";
  EXPECT_EQ(t.rows, guarded);
}

}  // namespace
}  // namespace kr
