// The export route: tables the pages have built, sent back as an .xlsx file.
#pragma once

#include <cstddef>

#include "core/store.h"
#include "server/router.h"

namespace kr {

// The longest body the route reads; a longer one is refused unread.
inline constexpr size_t kExportBodyLimit = 16 << 20;
// Rows of all sheets of one export together.
inline constexpr size_t kExportMaxRows = 100000;

// POST /api/export/xlsx: {"name", "sheets": [{"name", "columns": [{"title", "type", "width"}],
// "rows": [[…]]}]} -> the workbook, as a download named "<name>.xlsx". A column's type
// ("text", "number", "date") says how its cells are written: numbers (JSON numbers or number
// texts) as numbers, "YYYY-MM-DD" texts as dates, anything else as text.
void handleExportXlsx(Call& call) REQUIRES(store().mu);

}  // namespace kr
