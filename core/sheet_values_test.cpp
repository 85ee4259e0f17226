/*
 * Checks that stored cell values come out as Excel shows them and that targets inside the archive
 * resolve to part names. Each test passes literals straight to one function, so no archive is
 * opened and no state is shared between tests. Loops stream the input into the failure message,
 * which tells the failing row from its neighbours.
 */
#include "core/sheet_values.h"

#include <gtest/gtest.h>

#include "core/sheet_xlsx.h"

namespace kr {
namespace {

TEST(numberText, ShowsWhatExcelShows) {
  // Rounding to 15 significant digits turns 1.2345678901234567E+17 into 123456789012346 followed
  // by three zeros, while 1e300 is too long to write out and keeps its exponent.
  const std::pair<const char*, const char*> cases[] = {
      {"998901234567", "998901234567"},
      {"12.5", "12.5"},
      {"12.50", "12.5"},
      {"4.4000000000000004", "4.4"},
      {"0.1", "0.1"},
      {"1E-3", "0.001"},
      {"-0", "0"},
      {"1.2345678901234567E+17", "123456789012346000"},
      {"100", "100"},
      {"-7.25", "-7.25"},
      {"1e300", "1e+300"},
  };
  for (auto [stored, shown] : cases) EXPECT_EQ(numberText(stored), shown) << stored;
  for (const char* bad : {"", "abc", "1,5", "12.5x", "nan", "inf"}) {
    EXPECT_EQ(numberText(bad), std::nullopt) << bad;
  }
}

TEST(serialDate, CountsLikeExcel) {
  struct Case {
    double serial;
    bool date1904;
    const char* date;
  };
  // The two systems start 1462 days apart: 45000 is 2023-03-15 counted from 1900 and four years
  // and a day later, 2027-03-16, counted from 1904.
  const Case cases[] = {
      {1, false, "1900-01-01"},       {59, false, "1900-02-28"},    {60, false, "1900-02-29"},
      {61, false, "1900-03-01"},      {45000, false, "2023-03-15"}, {45000.99, false, "2023-03-15"},
      {2958465, false, "9999-12-31"}, {0, true, "1904-01-01"},      {45000, true, "2027-03-16"},
  };
  for (const Case& c : cases) EXPECT_EQ(serialDate(c.serial, c.date1904), c.date) << c.serial;
  EXPECT_EQ(serialDate(0, false), std::nullopt);
  EXPECT_EQ(serialDate(-1, true), std::nullopt);
  EXPECT_EQ(serialDate(2958466, false), std::nullopt);
}

TEST(isDateFormat, TellsDatesFromTimesAndNumbers) {
  for (int id : {14, 15, 17, 22}) EXPECT_TRUE(isDateFormat(id, "")) << id;
  for (int id : {0, 2, 13, 23, 45, 49}) EXPECT_FALSE(isDateFormat(id, "")) << id;
  for (const char* code : {"dd.mm.yyyy", "d/m/yy;@", "[$-419]d mmmm yyyy", "mmm", "DD.MM.YYYY",
                           "yyyy-mm-dd hh:mm", "[Red]dd.mm.yy"}) {
    EXPECT_TRUE(isDateFormat(164, code)) << code;
  }
  for (const char* code : {"General", "0.00", "#,##0 \"сум\"", "mm:ss", "[h]:mm", "h:mm AM/PM",
                           "0\" day\"", "\\d0", "# ##0,00\\ \"₽\""}) {
    EXPECT_FALSE(isDateFormat(164, code)) << code;
  }
}

TEST(parseCellRef, ReadsColumnLettersAndRow) {
  EXPECT_EQ(parseCellRef("A1")->row, 0u);
  EXPECT_EQ(parseCellRef("B12")->column, 1u);
  EXPECT_EQ(parseCellRef("AA3")->column, 26u);
  EXPECT_EQ(parseCellRef("XFD1048576")->column, 16383u);
  EXPECT_EQ(parseCellRef("XFD1048576")->row, 1048575u);
  // XFE1 and A1048577 lie one step past the last column and the last row; the long run of nines
  // must fail as well, not wrap round to a small row.
  for (const char* bad :
       {"", "A", "1", "A0", "XFE1", "A1048577", "AAAA1", "A1B", "$A$1", "A99999999999999999999"}) {
    EXPECT_EQ(parseCellRef(bad), std::nullopt) << bad;
  }
}

TEST(unescapeCellText, TurnsEscapesBack) {
  EXPECT_EQ(unescapeCellText("a_x000D__x000A_b"), "a\r\nb");
  // The first escape uses up the underscore that would have opened the second, so the result is
  // not unescaped again.
  EXPECT_EQ(unescapeCellText("_x005F_x000D_"), "_x000D_");
  EXPECT_EQ(unescapeCellText("snake_case_xyz_ _x12_"), "snake_case_xyz_ _x12_");
}

TEST(resolvePart, FollowsRelativeAndAbsoluteTargets) {
  EXPECT_EQ(resolvePart("xl/", "worksheets/sheet1.xml"), "xl/worksheets/sheet1.xml");
  EXPECT_EQ(resolvePart("xl/", "/xl/worksheets/s.xml"), "xl/worksheets/s.xml");
  EXPECT_EQ(resolvePart("xl/worksheets/", "../sharedStrings.xml"), "xl/sharedStrings.xml");
  EXPECT_EQ(resolvePart("", "./xl/../xl/workbook.xml"), "xl/workbook.xml");
  EXPECT_EQ(resolvePart("", "../../x.xml"), "x.xml");
}

}  // namespace
}  // namespace kr
