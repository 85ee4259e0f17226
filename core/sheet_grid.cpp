// The growing table of a sheet reader and the texts of its limits.
#include "core/sheet_grid.h"

#include <utility>

namespace kr {

Status tooManyRows(const SheetLimits& limits) {
  return Status::fail(Fault::badInput,
                      "В таблице больше " + std::to_string(limits.maxRows) + " строк");
}

Status tooManyColumns(const SheetLimits& limits) {
  return Status::fail(Fault::badInput,
                      "В таблице больше " + std::to_string(limits.maxColumns) + " столбцов");
}

// `row` is 0-based, while the message counts from 1 as a spreadsheet does.
Status cellTooLong(const SheetLimits& limits, size_t row) {
  return Status::fail(Fault::badInput, "Строка " + std::to_string(row + 1) + ": в ячейке больше " +
                                           std::to_string(limits.maxCellBytes) + " байт текста");
}

Status SheetGrid::checkRow(size_t row) const {
  // With maxRows 2 the rows 0 and 1 pass and row 2 is the first one refused.
  return row < limits_.maxRows ? Status::ok() : tooManyRows(limits_);
}

Status SheetGrid::put(size_t row, size_t column, std::string text) {
  if (text.empty()) return Status::ok();
  if (Status s = checkRow(row); !s.isOk()) return s;
  if (column >= limits_.maxColumns) return tooManyColumns(limits_);
  if (text.size() > limits_.maxCellBytes) return cellTooLong(limits_, row);
  auto& rows = table_.rows;
  // Skipped rows become empty vectors. They don't count towards maxCells; the row limit above is
  // what bounds them.
  if (rows.size() <= row) rows.resize(row + 1);
  auto& cells = rows[row];
  if (cells.size() <= column) {
    // Gaps to the left count as cells because they take memory too: column 4 in a row holding one
    // cell adds 4 + 1 - 1 = 4. A second put into an existing place adds nothing and replaces the
    // text.
    size_t added = column + 1 - cells.size();
    if (cells_ + added > limits_.maxCells) {
      return Status::fail(Fault::badInput,
                          "В таблице больше " + std::to_string(limits_.maxCells) + " ячеек");
    }
    cells_ += added;
    cells.resize(column + 1);
  }
  cells[column] = std::move(text);
  return Status::ok();
}

SheetTable SheetGrid::take() {
  auto& rows = table_.rows;
  for (auto& cells : rows) {
    while (!cells.empty() && cells.back().empty()) cells.pop_back();
  }
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  // With the count at zero and the table exchanged for an empty one, the grid can be filled again.
  cells_ = 0;
  return std::exchange(table_, {});
}

}  // namespace kr
