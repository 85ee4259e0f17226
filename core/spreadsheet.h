// Spreadsheets in and out: clients arrive as .xlsx or CSV files and leave as .xlsx or CSV. The
// only module that talks to the zip, XML and xlsx-writing libraries (minizip, expat,
// libxlsxwriter); callers see plain tables of UTF-8 text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/status.h"

namespace kr {

// What a file sent from outside may hold before it is refused. Every limit also bounds the
// memory a hostile file can make the reader take.
struct SheetLimits {
  size_t maxFileBytes = 20 << 20;       // the file as sent
  size_t maxUnpackedBytes = 200 << 20;  // all parts of an .xlsx once unpacked (zip bombs)
  size_t maxRows = 100000;
  size_t maxColumns = 200;
  size_t maxCellBytes = 32767;
  // Cells held at once, empty ones between filled ones included: a row that fills only its
  // 200th column costs 200 cells.
  size_t maxCells = 5'000'000;
};

struct SheetTable {
  std::vector<std::vector<std::string>> rows;  // UTF-8 text per cell, header row included
};

// Reads the first worksheet of an .xlsx, or a CSV/TSV text. The kind is told by the bytes,
// not by a file name. A failure is Status{Fault::badInput, "<Russian text for the head>"}
// and leaves *out empty.
//
// Cells come out as a person sees them: numbers in plain decimal notation (998901234567, not
// 9.98901E+11), cells with a date format as "YYYY-MM-DD", formulas as their cached value,
// booleans as "TRUE"/"FALSE". Empty cells at the end of a row and empty rows at the end of the
// table are dropped; empty cells and rows between filled ones are kept.
Status readSheet(std::string_view bytes, SheetTable* out, const SheetLimits& limits = {});

enum class SheetCellKind { text, number, date };  // date: text "YYYY-MM-DD"

struct SheetCell {
  SheetCellKind kind = SheetCellKind::text;
  std::string text;
  double number = 0;
};

struct SheetColumn {
  std::string title;
  double width = 0;  // in characters; 0: from the content
};

struct SheetOut {
  std::string name;
  std::vector<SheetColumn> columns;
  std::vector<std::vector<SheetCell>> rows;
};

// An .xlsx workbook with one worksheet per entry: a bold, frozen header row of the column
// titles, numbers as numbers, dates as dates shown dd.mm.yyyy, and every text as text (never
// a formula, whatever it starts with). Sheet names are made valid and unique.
Status writeXlsx(const std::vector<SheetOut>& sheets, std::string* bytes);

// A CSV text that Excel in a Russian locale opens as it is: UTF-8 with a byte-order mark,
// ";" between cells, CRLF after each row, quotes where a cell needs them. A cell that a
// spreadsheet would take for a formula gets a leading "'", unless it is a phone number or a
// plain number.
std::string writeCsv(const std::vector<std::vector<std::string>>& rows);

}  // namespace kr
