// Reading the first worksheet of an .xlsx workbook (Office Open XML) into a table.
#pragma once

#include <string>
#include <string_view>

#include "core/spreadsheet.h"
#include "core/status.h"

namespace kr {

// The archive's bytes in, the table out; *out is only written on success.
Status readXlsx(std::string_view bytes, const SheetLimits& limits, SheetTable* out);

// The part a relationship's target names, from the folder of the part that holds the
// relationship: ("xl/", "worksheets/sheet1.xml") -> "xl/worksheets/sheet1.xml"; an absolute
// target ("/xl/…") starts from the root; "." and ".." are resolved.
std::string resolvePart(std::string_view folder, std::string_view target);

}  // namespace kr
