// Spreadsheet files as sent for import: .xlsx archives and CSV texts in any encoding.
#include "core/spreadsheet.h"
#include "fuzz/fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kr;
  // Smaller than the defaults so that each input stays quick; the limits are what is tested.
  SheetLimits limits;
  limits.maxUnpackedBytes = 8 << 20;
  limits.maxRows = 1000;
  limits.maxColumns = 50;
  limits.maxCellBytes = 1000;
  limits.maxCells = 20000;
  SheetTable table;
  table.rows = {{"left over"}};
  Status s = readSheet(fuzz::text(data, size), &table, limits);
  if (!s.isOk()) {
    fuzz::check(s.fault == Fault::badInput && !s.message.empty(), "a refusal says why");
    fuzz::check(table.rows.empty(), "a refused file leaves no rows");
    return 0;
  }
  fuzz::check(table.rows.size() <= limits.maxRows, "rows within the limit");
  fuzz::check(table.rows.empty() || !table.rows.back().empty(), "no empty rows at the end");
  size_t cells = 0;
  for (const auto& row : table.rows) {
    fuzz::check(row.size() <= limits.maxColumns, "columns within the limit");
    fuzz::check(row.empty() || !row.back().empty(), "no empty cells at the end of a row");
    cells += row.size();
    for (const auto& cell : row) {
      fuzz::check(cell.size() <= limits.maxCellBytes, "cells within the limit");
    }
  }
  fuzz::check(cells <= limits.maxCells, "cells within the limit");
  return 0;
}
