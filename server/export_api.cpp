#include "server/export_api.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "core/sheet_values.h"
#include "core/spreadsheet.h"
#include "core/text.h"
#include "server/body.h"
#include "server/reply.h"

namespace kr {

namespace {

constexpr const char* kXlsxType =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
constexpr size_t kMaxSheets = 50;
constexpr size_t kMaxColumns = 200;
constexpr size_t kMaxNameChars = 100;

// A member of an object, or `otherwise` when absent: a reference either way, so that a long
// list of rows is never copied.
const json& member(const json& object, const char* key, const json& otherwise = nullptr) {
  static const json kNull;
  auto it = object.find(key);
  return it != object.end() ? *it : otherwise.is_null() ? kNull : otherwise;
}

const json& emptyList() {
  static const json kEmpty = json::array();
  return kEmpty;
}

Status badExport(std::string text) {
  return Status::fail(Fault::badInput, std::move(text));
}

// A download name without the characters file systems refuse; "export" when nothing is left.
std::string fileName(const json& name) {
  std::string wanted = name.is_string() ? name.get<std::string>() : "";
  std::vector<char32_t> kept;
  for (char32_t cp : codePoints(wanted)) {
    if (cp < 0x20 || cp == 0x7F ||
        std::u32string_view(U"/\\:*?\"<>|").find(cp) != std::u32string_view::npos) {
      continue;
    }
    kept.push_back(cp);
  }
  std::string out = trimSpace(fromCodePoints(kept));
  while (!out.empty() && out.front() == '.') out.erase(0, 1);
  out = trimSpace(cutChars(out, kMaxNameChars));
  return out.empty() ? "export" : out;
}

// The same name in plain ASCII for clients that ignore filename*: other characters become "_".
std::string asciiFileName(std::string_view name) {
  std::string out;
  bool any = false;
  for (char32_t cp : codePoints(name)) {
    bool plain = (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || (cp >= '0' && cp <= '9');
    any = any || plain;
    if (plain || cp == '-' || cp == '.' || cp == ' ') {
      out += static_cast<char>(cp);
    } else if (out.empty() || out.back() != '_') {
      out += '_';
    }
  }
  return any ? out : "export";
}

// A number sent as text the way the pages show sums: "1 200,5", "-7.25".
std::optional<double> numberOf(std::string_view text) {
  std::string plain;
  for (char c : text) {
    if (c == ' ') continue;
    plain += c == ',' ? '.' : c;
  }
  double value = 0;
  auto [end, ec] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
  if (plain.empty() || ec != std::errc() || end != plain.data() + plain.size()) {
    return std::nullopt;
  }
  return value;
}

std::string textOf(const json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number()) return numberText(v.get<double>());
  if (v.is_boolean()) return v.get<bool>() ? "да" : "нет";
  return "";
}

SheetCell cellOf(const json& v, std::string_view type) {
  SheetCell cell{SheetCellKind::text, textOf(v), 0};
  if (type == "number") {
    auto n = v.is_number() ? std::optional<double>(v.get<double>()) : numberOf(cell.text);
    if (n && std::isfinite(*n)) cell = {SheetCellKind::number, "", *n};
  } else if (type == "date" && cell.text.size() >= 10) {
    std::string day = cell.text.substr(0, 10);  // "2027-03-12" or "2027-03-12T10:00:00Z"
    if (day[4] == '-' && day[7] == '-' && (cell.text.size() == 10 || cell.text[10] == 'T')) {
      cell = {SheetCellKind::date, day, 0};  // the writer keeps anything not a date as text
    }
  }
  return cell;
}

Status readSheetOut(const json& in, size_t* rowsLeft, SheetOut* out) {
  if (!in.is_object()) return badExport("Лист выгрузки должен быть объектом");
  out->name = textOf(member(in, "name"));
  const json& columns = member(in, "columns", emptyList());
  const json& rows = member(in, "rows", emptyList());
  if (!columns.is_array() || !rows.is_array()) {
    return badExport("В листе выгрузки нет столбцов или строк");
  }
  if (columns.size() > kMaxColumns) {
    return badExport("В выгрузке больше " + std::to_string(kMaxColumns) + " столбцов");
  }
  if (rows.size() > *rowsLeft) {
    return badExport("В выгрузке больше " + std::to_string(kExportMaxRows) + " строк");
  }
  *rowsLeft -= rows.size();
  std::vector<std::string> types;
  for (const json& c : columns) {
    if (!c.is_object()) return badExport("Столбец выгрузки должен быть объектом");
    const json& width = member(c, "width");
    double w = width.is_number() ? width.get<double>() : 0;
    out->columns.push_back({textOf(member(c, "title")), w > 0 ? w : 0});
    types.push_back(textOf(member(c, "type")));
  }
  for (const json& row : rows) {
    if (!row.is_array()) return badExport("Строка выгрузки должна быть списком");
    if (row.size() > kMaxColumns) {
      return badExport("В выгрузке больше " + std::to_string(kMaxColumns) + " столбцов");
    }
    std::vector<SheetCell> cells;
    cells.reserve(row.size());
    for (size_t i = 0; i < row.size(); ++i) {
      cells.push_back(cellOf(row[i], i < types.size() ? types[i] : "text"));
    }
    out->rows.push_back(std::move(cells));
  }
  return Status::ok();
}

Status readExport(const json& body, std::vector<SheetOut>* sheets) {
  if (!body.is_object()) return badExport("Не удалось прочитать таблицу для выгрузки");
  const json& list = member(body, "sheets");
  if (!list.is_array() || list.empty()) return badExport("Нет листов для выгрузки");
  if (list.size() > kMaxSheets) {
    return badExport("В выгрузке больше " + std::to_string(kMaxSheets) + " листов");
  }
  size_t rowsLeft = kExportMaxRows;
  for (const json& s : list) {
    SheetOut sheet;
    if (Status st = readSheetOut(s, &rowsLeft, &sheet); !st.isOk()) return st;
    sheets->push_back(std::move(sheet));
  }
  return Status::ok();
}

}  // namespace

void handleExportXlsx(Call& call) REQUIRES(store().mu) {
  json body = parseBody(call.req, kExportBodyLimit);
  if (body.is_discarded()) {
    return jsonError(call.res, 400, "Не удалось прочитать таблицу для выгрузки");
  }
  std::vector<SheetOut> sheets;
  if (Status s = readExport(body, &sheets); !s.isOk()) return replyError(call.res, s);
  std::string name = fileName(member(body, "name"));
  std::string bytes;
  Status written;
  {
    // Building the workbook touches no store data and may take a while for a long list.
    StoreUnlocked unlocked(call);
    written = writeXlsx(sheets, &bytes);
  }
  if (!written.isOk()) return replyError(call.res, written);
  call.res.setHeader("Cache-Control", "no-store");
  call.res.setHeader("Content-Disposition", contentDisposition("attachment", name + ".xlsx",
                                                               asciiFileName(name) + ".xlsx"));
  call.res.setContent(std::move(bytes), kXlsxType);
}

}  // namespace kr
