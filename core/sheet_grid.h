// The table a reader fills cell by cell, with the limits checked as it grows, so that a
// hostile file is refused before it costs memory.
#pragma once

#include <cstddef>
#include <string>

#include "core/spreadsheet.h"
#include "core/status.h"

namespace kr {

class SheetGrid {
 public:
  explicit SheetGrid(const SheetLimits& limits) : limits_(limits) {}

  // Puts a cell at a 0-based row and column. An empty text costs nothing and is never refused,
  // so an empty (say, formatted) cell far away neither stretches the table nor trips a limit.
  Status put(size_t row, size_t column, std::string text);
  // The table with empty cells at the ends of rows and empty rows at the end dropped.
  SheetTable take();

 private:
  const SheetLimits& limits_;
  Status checkRow(size_t row) const;

  SheetTable table_;
  size_t cells_ = 0;
};

// The Russian texts of the limits, shared by both readers.
Status tooManyRows(const SheetLimits& limits);
Status tooManyColumns(const SheetLimits& limits);
Status cellTooLong(const SheetLimits& limits, size_t row);

}  // namespace kr
