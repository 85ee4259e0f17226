// Writing .xlsx workbooks through libxlsxwriter, which builds them in files: the workbook is
// made in a private temporary folder, read back and removed.
#include <xlsxwriter.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>

#include "core/files.h"
#include "core/sheet_temp.h"
#include "core/sheet_values.h"
#include "core/spreadsheet.h"
#include "core/text.h"

namespace kr {

namespace {

constexpr size_t kMaxSheetName = 31;  // characters, Excel's limit
constexpr size_t kMaxCellChars = 32767;
constexpr double kMaxAutoWidth = 60;
constexpr double kMinAutoWidth = 6;
constexpr size_t kMaxRows = 1048576;
constexpr size_t kMaxColumns = 16384;

Status writerFault(lxw_error e) {
  return Status::fail(Fault::storage,
                      std::string("Не удалось записать файл Excel: ") + lxw_strerror(e));
}

// Text as the file may hold it: valid UTF-8 no longer than a cell takes.
std::string cellText(std::string_view text) {
  std::string out = isValidUtf8(text) ? std::string(text) : fromCodePoints(codePoints(text));
  // Each UTF-8 byte accounts for at most one UTF-16 unit, so a text of no more than 32767 bytes
  // fits without being decoded and counted.
  if (out.size() > kMaxCellChars) {
    std::vector<char32_t> cps = codePoints(out);
    // A character outside the Basic Multilingual Plane counts twice in Excel's limit.
    size_t units = 0, keep = 0;
    // Stops before a character that does not fit whole: with one unit left, a character that needs
    // two is dropped rather than split.
    while (keep < cps.size() && units + (cps[keep] > 0xFFFF ? 2 : 1) <= kMaxCellChars) {
      units += cps[keep] > 0xFFFF ? 2 : 1;
      ++keep;
    }
    cps.resize(keep);
    out = fromCodePoints(cps);
  }
  return out;
}

// Accepts exactly YYYY-MM-DD, a real calendar day from 1900 on. For anything else it returns
// nullopt, and writeCell writes the text as it stands.
std::optional<lxw_datetime> parseDate(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  int y = 0, m = 0, d = 0;
  auto num = [&](size_t at, size_t len, int* v) {
    auto [end, ec] = std::from_chars(text.data() + at, text.data() + at + len, *v);
    // The end check refuses fields that are only partly digits, such as "1a".
    return ec == std::errc() && end == text.data() + at + len;
  };
  if (!num(0, 4, &y) || !num(5, 2, &m) || !num(8, 2, &d)) return std::nullopt;
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  // The month is checked before it indexes kDays. February is listed with 29 days, so the last
  // test removes the 29th in common years: 1900-02-29 is refused, 2000-02-29 is accepted.
  if (y < 1900 || m < 1 || m > 12 || d < 1 || d > kDays[m - 1] || (m == 2 && d == 29 && !leap)) {
    return std::nullopt;
  }
  return lxw_datetime{y, m, d, 0, 0, 0};
}

// A sheet name Excel takes: none of []:*?/\, no apostrophe at either end, at most 31
// characters, and different from the names before it in any letter case.
std::string sheetName(std::string_view wanted, std::set<std::string>* taken) {
  std::vector<char32_t> cps;
  for (char32_t cp : codePoints(wanted)) {
    if (cp < 0x20 || std::u32string_view(U"[]:*?/\\").find(cp) != std::u32string_view::npos) {
      continue;
    }
    cps.push_back(cp);
  }
  while (!cps.empty() && (cps.front() == '\'' || cps.front() == ' ')) cps.erase(cps.begin());
  // Cutting comes before the trailing trim, because the cut itself can leave a space or apostrophe
  // at the end.
  if (cps.size() > kMaxSheetName) cps.resize(kMaxSheetName);
  while (!cps.empty() && (cps.back() == '\'' || cps.back() == ' ')) cps.pop_back();
  std::string base = cps.empty() ? "Лист" : fromCodePoints(cps);
  std::string name = base;
  // The lower-case form goes into the set and the name keeps its own case: "Sales" followed by
  // "sales" gives "sales (2)". Each try starts again from base, so numbers do not pile up.
  for (int n = 2; !taken->insert(toLower(name)).second; ++n) {
    std::string tail = " (" + std::to_string(n) + ")";
    std::vector<char32_t> head = codePoints(base);
    // The tail is plain ASCII, so its size is its character count: " (2)" takes 4 and leaves 27 of
    // the 31 characters for the name.
    head.resize(std::min(head.size(), kMaxSheetName - tail.size()));
    while (!head.empty() && (head.back() == '\'' || head.back() == ' ')) head.pop_back();
    name = fromCodePoints(head) + tail;
  }
  return name;
}

// What the cell shows, for the width of its column.
size_t shownChars(const SheetCell& cell) {
  switch (cell.kind) {
    case SheetCellKind::number:
      return std::isfinite(cell.number) ? numberText(cell.number).size() : 0;
    case SheetCellKind::date:
      // The length of "dd.mm.yyyy", the format writeXlsx gives to dates.
      return 10;
    case SheetCellKind::text:
      break;
  }
  size_t longest = 0;
  size_t start = 0;
  while (start <= cell.text.size()) {  // the longest line of a text with line breaks
    size_t end = cell.text.find('\n', start);
    if (end == std::string::npos) end = cell.text.size();
    longest = std::max(longest, charCount(std::string_view(cell.text).substr(start, end - start)));
    start = end + 1;
  }
  return longest;
}

// Both formats belong to the workbook, which frees them when it is closed, so they are shared by
// all sheets and never freed here.
struct Formats {
  lxw_format* header;
  lxw_format* date;
};

Status writeCell(lxw_worksheet* ws, lxw_row_t row, lxw_col_t col, const SheetCell& cell,
                 const Formats& formats) {
  lxw_error e = LXW_NO_ERROR;
  // Infinity and NaN have no form in a cell. Such a number goes on to the text branch and leaves
  // the cell blank if it has no text.
  if (cell.kind == SheetCellKind::number && std::isfinite(cell.number)) {
    e = worksheet_write_number(ws, row, col, cell.number, nullptr);
  } else if (auto date = cell.kind == SheetCellKind::date ? parseDate(cell.text) : std::nullopt) {
    e = worksheet_write_datetime(ws, row, col, &*date, formats.date);
  } else if (!cell.text.empty()) {
    // Always the string writer: "=1+1" or "+998…" stays the text it is, never a formula.
    e = worksheet_write_string(ws, row, col, cellText(cell.text).c_str(), nullptr);
  }
  return e == LXW_NO_ERROR ? Status::ok() : writerFault(e);
}

Status writeSheet(lxw_workbook* wb, const SheetOut& sheet, const Formats& formats,
                  std::set<std::string>* names) {
  size_t columns = sheet.columns.size();
  // Rows may be longer than the list of titles; columns covers the longest of them, so widest has
  // a slot for each cell.
  for (const auto& row : sheet.rows) columns = std::max(columns, row.size());
  // The extra row is the header. Checking here, before any cell is written, also keeps the later
  // casts to the library's narrower row and column types from losing digits.
  if (sheet.rows.size() + 1 > kMaxRows || columns > kMaxColumns) {
    return Status::fail(Fault::badInput, "Таблица больше, чем помещается на лист Excel");
  }
  lxw_worksheet* ws = workbook_add_worksheet(wb, sheetName(sheet.name, names).c_str());
  if (!ws) return writerFault(LXW_ERROR_SHEETNAME_ALREADY_USED);

  std::vector<size_t> widest(columns, 0);
  for (size_t c = 0; c < sheet.columns.size(); ++c) {
    SheetCell title{SheetCellKind::text, sheet.columns[c].title, 0};
    widest[c] = shownChars(title);
    std::string text = cellText(title.text);
    // A blank title writes nothing, but row 0 stays reserved for the header and data starts at row
    // 1 regardless.
    if (text.empty()) continue;
    lxw_error e =
        worksheet_write_string(ws, 0, static_cast<lxw_col_t>(c), text.c_str(), formats.header);
    if (e != LXW_NO_ERROR) return writerFault(e);
  }
  for (size_t r = 0; r < sheet.rows.size(); ++r) {
    const auto& row = sheet.rows[r];
    for (size_t c = 0; c < row.size(); ++c) {
      widest[c] = std::max(widest[c], shownChars(row[c]));
      Status s =
          writeCell(ws, static_cast<lxw_row_t>(r + 1), static_cast<lxw_col_t>(c), row[c], formats);
      if (!s.isOk()) return s;
    }
  }
  for (size_t c = 0; c < columns; ++c) {
    // A given width wins, up to 255, the widest Excel allows. Otherwise it is the longest text
    // plus 2, held between 6 and 60: 10 characters give 12, 3 give 6 and 200 give 60.
    double given = c < sheet.columns.size() ? sheet.columns[c].width : 0;
    double width =
        given > 0 ? std::min(given, 255.0)
                  : std::clamp(static_cast<double>(widest[c]) + 2, kMinAutoWidth, kMaxAutoWidth);
    auto col = static_cast<lxw_col_t>(c);
    if (lxw_error e = worksheet_set_column(ws, col, col, width, nullptr); e != LXW_NO_ERROR) {
      return writerFault(e);
    }
  }
  // Keeps the header row in view while the rows below it scroll.
  if (!sheet.columns.empty()) worksheet_freeze_panes(ws, 1, 0);
  return Status::ok();
}

}  // namespace

// The folder is made first and outlives the workbook, which keeps its own temporary files there as
// well. *bytes is emptied at the start, so a failure before the file is read back leaves it empty.
Status writeXlsx(const std::vector<SheetOut>& sheets, std::string* bytes) {
  bytes->clear();
  SheetTempFolder folder;
  if (Status s = folder.make(); !s.isOk()) return s;
  std::string dir = narrowPath(folder.path());
  if (dir.empty()) return Status::fail(Fault::storage, "Нет временной папки для файла Excel");
  std::string file = narrowPath(folder.path()) + "/book.xlsx";
  lxw_workbook_options options{};
  options.tmpdir = dir.data();
  lxw_workbook* wb = workbook_new_opt(file.c_str(), &options);
  if (!wb) return writerFault(LXW_ERROR_MEMORY_MALLOC_FAILED);
  Formats formats{workbook_add_format(wb), workbook_add_format(wb)};
  format_set_bold(formats.header);
  format_set_num_format(formats.date, "dd.mm.yyyy");
  std::set<std::string> names;
  Status status;
  // A workbook needs at least one sheet to open.
  static const std::vector<SheetOut> kOneEmpty(1);
  for (const SheetOut& sheet : sheets.empty() ? kOneEmpty : sheets) {
    status = writeSheet(wb, sheet, formats, &names);
    if (!status.isOk()) break;
  }
  // Closing is what writes the file, so it has to come before reading it back. It also runs after
  // a failed sheet, as the workbook would leak otherwise; the sheet's error is then the one
  // returned, since it came first.
  lxw_error closed = workbook_close(wb);  // also frees the workbook
  if (!status.isOk()) return status;
  if (closed != LXW_NO_ERROR) return writerFault(closed);
  std::string err;
  if (!readFile(pathText(folder.path() / "book.xlsx"), bytes, &err)) {
    return Status::fail(Fault::storage, "Не удалось прочитать файл Excel: " + err);
  }
  return Status::ok();
}

}  // namespace kr
