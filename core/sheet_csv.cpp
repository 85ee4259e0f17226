// CSV as Excel writes and reads it: quotes around cells that need them, "" for a quote inside,
// line breaks inside quoted cells, any of CRLF, LF and CR between rows.
#include "core/sheet_csv.h"

#include <array>
#include <cstring>
#include <utility>

#include "core/sheet_encoding.h"
#include "core/sheet_grid.h"

namespace kr {

namespace {

constexpr size_t kSampleLines = 20;
constexpr std::array<char, 3> kDelimiters = {'\t', ';', ','};  // the order ties are broken in

// Walks the text as CSV: `cell` for each cell with its 0-based row and column, stopping at the
// first failure.
template <typename OnCell>
Status walkCsv(std::string_view text, char delimiter, size_t maxCellBytes, OnCell onCell) {
  std::string cell;
  size_t row = 0, column = 0;
  bool quoted = false;     // inside quotes
  bool fieldStart = true;  // nothing of this cell read yet
  auto add = [&](char c) {
    // A cell of exactly maxCellBytes bytes is accepted and the next byte is refused, so an
    // unclosed quote can't gather the rest of a huge file. The limit counts UTF-8 bytes, so a
    // Cyrillic letter takes two.
    if (cell.size() == maxCellBytes) return false;
    cell += c;
    return true;
  };
  auto tooLong = [&] {
    return Status::fail(Fault::badInput, "Строка " + std::to_string(row + 1) +
                                             ": в ячейке больше " + std::to_string(maxCellBytes) +
                                             " байт текста");
  };
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (quoted) {
      if (c != '"') {
        if (!add(c)) return tooLong();
      } else if (i + 1 < text.size() && text[i + 1] == '"') {
        if (!add('"')) return tooLong();
        ++i;
      } else {
        // fieldStart stays false after the closing quote, so text between it and the next
        // delimiter joins the same cell: "ab"c reads as abc.
        quoted = false;
      }
    } else if (c == '"' && fieldStart) {
      quoted = true;
      fieldStart = false;
    } else if (c == delimiter || c == '\n' || c == '\r') {
      // The exchange hands the text over and leaves `cell` empty for the next one, which a plain
      // move would not promise.
      if (Status s = onCell(row, column, std::exchange(cell, {})); !s.isOk()) return s;
      fieldStart = true;
      if (c == delimiter) {
        ++column;
        continue;
      }
      // CRLF is one line end; without this skip the LF would add an empty row after each row.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      ++row;
      column = 0;
    } else {
      if (!add(c)) return tooLong();
      fieldStart = false;
    }
  }
  // Delivers a last cell that has no line end after it. In "a," the column is already 1, so the
  // empty second cell is delivered too; after a final line end both conditions are false and no
  // extra row appears.
  if (!fieldStart || column > 0) return onCell(row, column, std::move(cell));
  return Status::ok();
}

// Looks only at which characters occur, not at their order, and wants at least one digit: "+998
// (90) 123-45-67" passes, a lone "-" does not.
bool isPlainNumber(std::string_view cell) {
  bool digit = false;
  for (char c : cell) {
    if (c >= '0' && c <= '9') {
      digit = true;
    } else if (std::strchr(" +-().,", c) == nullptr || c == '\0') {
      return false;
    }
  }
  return digit;
}

}  // namespace

char csvDelimiter(std::string_view text) {
  std::array<size_t, 3> lines{}, total{};
  std::array<size_t, 3> inLine{};
  size_t seen = 0;
  auto endLine = [&] {
    for (size_t k = 0; k < kDelimiters.size(); ++k) {
      // A line counts once here however many delimiters it has, so one note full of commas can't
      // outvote a semicolon found on every line.
      lines[k] += inLine[k] > 0;
      total[k] += inLine[k];
      inLine[k] = 0;
    }
    ++seen;
  };
  // The same reading of quotes as walkCsv's, with every candidate ending a cell.
  bool quoted = false;
  bool fieldStart = true;
  for (size_t i = 0; i < text.size() && seen < kSampleLines; ++i) {
    char c = text[i];
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        ++i;
      } else if (c == '"') {
        quoted = false;
      }
    } else if (c == '"' && fieldStart) {
      quoted = true;
      fieldStart = false;
    } else if (c == '\n' || c == '\r') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      endLine();
      fieldStart = true;
    } else {
      bool delimiter = false;
      for (size_t k = 0; k < kDelimiters.size(); ++k) {
        if (c != kDelimiters[k]) continue;
        ++inLine[k];
        delimiter = true;
      }
      // A quote opens a quoted cell only right after a delimiter or a line end; elsewhere, as in
      // 5" x, it is text.
      fieldStart = delimiter;
    }
  }
  // Counts a last line without a line end. After a final line end this adds an empty line, which
  // changes no score.
  if (seen < kSampleLines) endLine();
  size_t best = kDelimiters.size();
  for (size_t k = 0; k < kDelimiters.size(); ++k) {
    if (total[k] == 0) continue;
    // Strict comparisons leave a full tie with the earlier entry of kDelimiters. For
    // "a\tb;c\n1\t2\n" the tab is on two lines and the semicolon on one, so the tab wins.
    if (best == kDelimiters.size() || lines[k] > lines[best] ||
        (lines[k] == lines[best] && total[k] > total[best])) {
      best = k;
    }
  }
  return best == kDelimiters.size() ? ',' : kDelimiters[best];
}

Status readCsv(std::string_view bytes, const SheetLimits& limits, SheetTable* out) {
  std::string text = sheetTextUtf8(bytes);
  // Checked after decoding, because UTF-16 text has zero bytes of its own; a NUL that is still
  // there means the bytes are not text.
  if (text.find('\0') != std::string::npos) {
    return Status::fail(Fault::badInput,
                        "Файл не похож на таблицу — сохраните его в Excel как .xlsx или .csv");
  }
  SheetGrid grid(limits);
  // The cell limit goes to the walk as well as to the grid, so an oversized cell is stopped while
  // it grows, not once it is complete.
  Status s = walkCsv(text, csvDelimiter(text), limits.maxCellBytes,
                     [&](size_t row, size_t column, std::string cell) {
                       return grid.put(row, column, std::move(cell));
                     });
  if (!s.isOk()) return s;
  *out = grid.take();
  return Status::ok();
}

bool csvNeedsGuard(std::string_view cell) {
  if (cell.empty() || std::strchr("=+-@\t\r", cell.front()) == nullptr) return false;
  return !isPlainNumber(cell);
}

std::string writeCsv(const std::vector<std::vector<std::string>>& rows) {
  // The UTF-8 byte-order mark tells Excel the encoding; sheetTextUtf8 removes it when the file is
  // read back.
  std::string out = "\xEF\xBB\xBF";
  for (const auto& row : rows) {
    for (size_t i = 0; i < row.size(); ++i) {
      if (i > 0) out += ';';
      // The guard goes on before quoting, so the apostrophe lands inside the quotes: =A;B is
      // written as "'=A;B".
      std::string cell = csvNeedsGuard(row[i]) ? "'" + row[i] : row[i];
      if (cell.find_first_of(";\"\r\n") == std::string::npos) {
        out += cell;
        continue;
      }
      out += '"';
      for (char c : cell) {
        if (c == '"') out += '"';
        out += c;
      }
      out += '"';
    }
    out += "\r\n";
  }
  return out;
}

}  // namespace kr
