// The values of an .xlsx as Excel shows them.
#include "core/sheet_values.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "core/text.h"

namespace kr {

namespace {

// Days from 1970-01-01 to a civil date and back (proleptic Gregorian calendar).
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, so a leap day is the last day of its year and shifts no later
  // month.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For 1970-01-01 the year becomes 1969, era 4, yoe 369, doy 306 and doe 135080; 4 × 146097 +
  // 135080 - 719468 = 0.
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

std::string civilText(int64_t days) {
  days += 719468;
  // Division truncates towards zero, so negative days are moved down first to land in the era
  // before.
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(days - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  // January and February belong to the March-based year before, so they get the 1 back that
  // daysFromCivil took off.
  const int64_t y = static_cast<int64_t>(yoe) + era * 400 + (m <= 2);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(y), m, d);
  return buf;
}

// The first section of a format code with its literal parts taken out, in lower case.
std::string formatLetters(std::string_view code) {
  std::string out;
  for (size_t i = 0; i < code.size(); ++i) {
    char c = code[i];
    if (c == ';') break;
    if (c == '"') {
      size_t end = code.find('"', i + 1);
      // An unclosed quote or bracket ends the scan; the letters found so far still count.
      if (end == std::string_view::npos) break;
      i = end;
    } else if (c == '[') {
      size_t end = code.find(']', i + 1);
      if (end == std::string_view::npos) break;
      // [h], [mm], [ss]: elapsed time; anything else in brackets is a colour or a locale.
      std::string_view inside = code.substr(i + 1, end - i - 1);
      if (!inside.empty() && inside.find_first_not_of("hHmMsS") == std::string_view::npos) {
        // Even [mm] becomes "h", so elapsed minutes can't pass for a month. Other brackets are
        // dropped because [Red] holds a "d" that would read as a day.
        out += 'h';
      }
      i = end;
    } else if (c == '\\' || c == '_' || c == '*') {
      ++i;  // the next character is shown as it is (or is padding)
    } else if (c >= 'A' && c <= 'Z') {
      out += static_cast<char>(c - 'A' + 'a');
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::string numberText(double value) {
  if (!std::isfinite(value)) return "";
  // Excel shows 15 significant digits; a stored 4.4000000000000004 is 4.4 on screen.
  char rounded[32];
  std::snprintf(rounded, sizeof rounded, "%.15g", value);
  double shown = 0;
  std::from_chars(rounded, rounded + std::char_traits<char>::length(rounded), shown);
  if (shown == 0) return "0";  // also -0
  char buf[400];
  double magnitude = std::fabs(shown);
  // Fixed notation keeps a long number, such as the phone 998901234567, as plain digits; only very
  // large or very small values may get an exponent.
  auto format =
      magnitude >= 1e21 || magnitude < 1e-9 ? std::chars_format::general : std::chars_format::fixed;
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, shown, format);
  if (ec != std::errc()) return rounded;
  return std::string(buf, end);
}

std::optional<std::string> numberText(std::string_view stored) {
  while (!stored.empty() && stored.front() == ' ') stored.remove_prefix(1);
  while (!stored.empty() && stored.back() == ' ') stored.remove_suffix(1);
  // from_chars doesn't accept a leading "+". It does accept "inf" and "nan", which the isfinite
  // test below turns away, and the check on `end` refuses trailing text such as "12abc".
  if (!stored.empty() && stored.front() == '+') stored.remove_prefix(1);
  double value = 0;
  auto [end, ec] = std::from_chars(stored.data(), stored.data() + stored.size(), value);
  if (stored.empty() || ec != std::errc() || end != stored.data() + stored.size() ||
      !std::isfinite(value)) {
    return std::nullopt;
  }
  return numberText(value);
}

std::optional<std::string> serialDate(double serial, bool date1904) {
  if (!std::isfinite(serial) || serial < 0 || serial >= 2958466) return std::nullopt;
  // The fraction is the time of day and is dropped: 45000.75 gives day 45000, which is 2023-03-15.
  int64_t day = static_cast<int64_t>(std::floor(serial));
  if (date1904) return civilText(daysFromCivil(1904, 1, 1) + day);
  if (day < 1) return std::nullopt;
  // Excel counts 1900 as a leap year: serial 60 is a day that never was, and serials before
  // it are one day later than a true count from 1899-12-30 would make them.
  if (day == 60) return "1900-02-29";
  // Serial 1 becomes 2 days after 1899-12-30, 1900-01-01, and 59 becomes 1900-02-28. Serial 61
  // needs no shift and gives 1900-03-01.
  if (day < 60) ++day;
  return civilText(daysFromCivil(1899, 12, 30) + day);
}

bool isDateFormat(int id, std::string_view code) {
  if (code.empty()) return id >= 14 && id <= 22;
  std::string letters = formatLetters(code);
  bool day = letters.find_first_of("dy") != std::string::npos;
  bool month = letters.find('m') != std::string::npos;
  bool time = letters.find_first_of("hs") != std::string::npos;
  // "m" stands for months or minutes, so it counts as a month only when no hours or seconds are
  // near: "mmm" is a date, "mm:ss" is not.
  return day || (month && !time);
}

std::string unescapeCellText(std::string_view stored) {
  std::string out;
  out.reserve(stored.size());
  size_t i = 0;
  while (i < stored.size()) {
    size_t at = stored.find("_x", i);
    if (at == std::string_view::npos || at + 7 > stored.size() || stored[at + 6] != '_') {
      // No complete _xHHHH_ starts here, so the text is copied up to and including the underscore
      // and the search goes on behind it.
      size_t end = at == std::string_view::npos ? stored.size() : at + 1;
      out.append(stored.substr(i, end - i));
      i = end;
      continue;
    }
    unsigned cp = 0;
    auto [end, ec] = std::from_chars(stored.data() + at + 2, stored.data() + at + 6, cp, 16);
    out.append(stored.substr(i, at - i));
    if (ec != std::errc() || end != stored.data() + at + 6) {
      out += '_';
      i = at + 1;
      continue;
    }
    appendUtf8(&out, cp >= 0xD800 && cp <= 0xDFFF ? 0xFFFD : static_cast<char32_t>(cp));
    // Decoded characters aren't scanned again, so _x005F_x000D_ yields the literal text _x000D_
    // and not a carriage return.
    i = at + 7;
  }
  return out;
}

std::optional<CellRef> parseCellRef(std::string_view ref) {
  size_t i = 0;
  size_t column = 0;
  // A fourth letter is read only to be refused: the smallest such name, AAAA, is 18279, above the
  // last column XFD, 16384.
  for (; i < ref.size() && i < 4; ++i) {
    char c = ref[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c < 'A' || c > 'Z') break;
    column = column * 26 + static_cast<size_t>(c - 'A' + 1);
  }
  if (i == 0 || column > 16384) return std::nullopt;
  size_t row = 0;
  size_t digits = 0;
  for (; i < ref.size(); ++i, ++digits) {
    char c = ref[i];
    // Seven digits are enough for the last row, 1048576, and keep the number from overflowing.
    if (c < '0' || c > '9' || digits == 7) return std::nullopt;
    row = row * 10 + static_cast<size_t>(c - '0');
  }
  if (digits == 0 || row == 0 || row > 1048576) return std::nullopt;
  // AB12 gives column 1 × 26 + 2 = 28 and row 12, returned 0-based as row 11, column 27.
  return CellRef{row - 1, column - 1};
}

}  // namespace kr
