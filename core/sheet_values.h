// How the values stored in an .xlsx read as a person sees them in Excel: numbers, dates by
// their number format, cell references.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kr {

// A stored number ("998901234567", "12.5", "4.4000000000000004", "1E-3") as Excel shows it:
// plain decimal notation rounded to 15 significant digits, no exponent for whole numbers a
// phone number long; nullopt when the text is not a number.
std::optional<std::string> numberText(std::string_view stored);
// The same for a number already read.
std::string numberText(double value);

// The calendar date of a serial day number as "YYYY-MM-DD", in the 1900 system (1 is
// 1900-01-01, with Excel's 1900-02-29 as 60) or the 1904 system (0 is 1904-01-01); the time of
// day is dropped. nullopt outside 1900..9999.
std::optional<std::string> serialDate(double serial, bool date1904);

// Whether a number format shows a date: the built-in formats 14 to 22, or a format code whose
// first section, once quoted text, escapes and [...] are taken out, has a day or year, or a
// month without hours or seconds.
bool isDateFormat(int id, std::string_view code);

// Text of a string cell with Excel's escapes for characters XML cannot hold ("_x0001_") turned
// back into those characters; "_x005F_" is the escape of "_" itself.
std::string unescapeCellText(std::string_view stored);

struct CellRef {
  size_t row = 0;     // 0-based
  size_t column = 0;  // 0-based
};
// "B12" -> {11, 1}; nullopt for anything else, and for references past XFD1048576.
std::optional<CellRef> parseCellRef(std::string_view ref);

}  // namespace kr
