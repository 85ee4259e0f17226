// The head's import of clients from a spreadsheet (.xlsx or CSV): a look at the file and what
// it would do, then the import itself, in one write and one journal line.
#pragma once

#include <cstddef>

#include "core/spreadsheet.h"
#include "server/router.h"

namespace kr {

// The file as sent, a little over the largest sheet read.
inline constexpr size_t kSheetBodyLimit = SheetLimits{}.maxFileBytes + (1 << 20);

// POST /api/import/sheet[?columns=name,phone,,tour&onMatch=skip|fill|add&visa=1&dry=1&name=…]:
// the body is the file, `name` its name for the journal. Without `columns` the columns are guessed
// from the header. The reply shows the header, the first rows, the columns, what would be or was
// added, filled and skipped, and why for every row not added; `dry=1` changes nothing.
void handleImportSheet(Call& call) REQUIRES(store().mu);

}  // namespace kr
