// CSV and tab-separated text, read and written.
#pragma once

#include <string_view>

#include "core/spreadsheet.h"
#include "core/status.h"

namespace kr {

// The text's bytes in, the table out; *out is only written on success.
Status readCsv(std::string_view bytes, const SheetLimits& limits, SheetTable* out);

// ',', ';' or '\t': the one found outside quotes on the most of the first lines, then the
// one found most often; ',' when none is.
char csvDelimiter(std::string_view text);

// Whether a spreadsheet would take the cell for a formula ("=…", "+…", "-…", "@…", a leading
// tab or CR) while it is not a phone number or a plain number: digits with only spaces, "+",
// "-", "(", ")", "." and "," (a decimal comma) around them, which a guard would turn into text.
bool csvNeedsGuard(std::string_view cell);

}  // namespace kr
