// An .xlsx is read part by part, each streamed from the archive through the XML reader:
// the package's relationships lead to the workbook, the workbook's to its first worksheet,
// its shared strings and its styles (which say which cells hold dates).
#include "core/sheet_xlsx.h"

#include <charconv>
#include <map>
#include <utility>
#include <vector>

#include "core/sheet_grid.h"
#include "core/sheet_values.h"
#include "core/sheet_xml.h"
#include "core/sheet_zip.h"

namespace kr {

namespace {

Status notExcel() {
  return Status::fail(Fault::badInput, "Файл повреждён или это не таблица Excel");
}

// Relationship types are long URIs whose beginning differs between the transitional and strict
// variants of the format, so callers compare only the last segment, slash included.
bool endsWith(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// Keeps the trailing slash, so the result can be put straight in front of a relative target:
// "xl/workbook.xml" gives "xl/", and a part at the root gives "".
std::string folderOf(std::string_view part) {
  size_t slash = part.rfind('/');
  return slash == std::string_view::npos ? "" : std::string(part.substr(0, slash + 1));
}

// "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels"; the empty name stands for the package
// itself and gives "_rels/.rels".
std::string relsOf(std::string_view part) {
  size_t slash = part.rfind('/');
  size_t start = slash == std::string_view::npos ? 0 : slash + 1;
  return std::string(part.substr(0, start)) + "_rels/" + std::string(part.substr(start)) + ".rels";
}

// The whole text has to be digits: an empty text, a sign, trailing characters or a value too big
// for size_t give nullopt, so callers never act on half a number.
std::optional<size_t> parseIndex(std::string_view text) {
  size_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Reads a whole part through the XML reader.
Status parsePart(ZipParts& zip, const std::string& name, size_t* budget, const XmlEvents& events) {
  if (!zip.has(name)) return notExcel();
  XmlReader reader(events);
  // The same budget pointer goes into each read, so the parts of one workbook draw on a single
  // allowance rather than one apiece.
  Status s = zip.read(name, budget, [&](std::string_view piece) { return reader.feed(piece); });
  if (!s.isOk()) return s;
  // Only finish() notices a document that breaks off early, since each piece of it may be well
  // formed as far as it goes.
  return reader.finish();
}

struct Relationship {
  std::string type;
  std::string target;  // the part, resolved
};

// Fills *out with the relationships of one part, keyed by Id. A part without a .rels file simply
// has none, which is not an error here; callers decide whether they can do without.
Status readRelationships(ZipParts& zip, const std::string& part, size_t* budget,
                         std::map<std::string, Relationship>* out) {
  std::string rels = relsOf(part);
  if (!zip.has(rels)) return Status::ok();
  std::string folder = folderOf(part);
  XmlEvents events;
  events.open = [&](std::string_view name, const XmlAttrs& a) {
    // An external target points outside the archive, so resolving it to a part name would be
    // meaningless.
    if (name != "Relationship" || a.get("TargetMode") == "External") return Status::ok();
    (*out)[std::string(a.get("Id"))] = {std::string(a.get("Type")),
                                        resolvePart(folder, a.get("Target"))};
    return Status::ok();
  };
  return parsePart(zip, rels, budget, events);
}

struct Workbook {
  bool date1904 = false;
  std::string sheet;          // the first worksheet's part
  std::string sharedStrings;  // "" when there are none
  std::string styles;
};

Status readWorkbook(ZipParts& zip, size_t* budget, Workbook* book) {
  std::map<std::string, Relationship> root;
  if (Status s = readRelationships(zip, "", budget, &root); !s.isOk()) return s;
  // The usual place of the workbook, used when the package's relationships do not name one.
  std::string part = "xl/workbook.xml";
  for (const auto& [id, rel] : root) {
    if (endsWith(rel.type, "/officeDocument")) part = rel.target;
  }
  // Any well-formed XML would parse without error, so the root element has to be seen before the
  // part counts as a workbook.
  bool isWorkbook = false;
  std::vector<std::string> sheetIds;
  XmlEvents events;
  events.open = [&](std::string_view name, const XmlAttrs& a) {
    if (name == "workbook") isWorkbook = true;
    if (name == "workbookPr") {
      std::string_view v = a.get("date1904");
      book->date1904 = v == "1" || v == "true";
    }
    // Attributes are matched by local name, so "id" finds r:id, the key into the workbook's
    // relationships; the separate sheetId attribute does not match.
    if (name == "sheet") sheetIds.emplace_back(a.get("id"));
    return Status::ok();
  };
  if (Status s = parsePart(zip, part, budget, events); !s.isOk()) return s;
  if (!isWorkbook) return notExcel();

  std::map<std::string, Relationship> rels;
  if (Status s = readRelationships(zip, part, budget, &rels); !s.isOk()) return s;
  for (const auto& [id, rel] : rels) {
    if (endsWith(rel.type, "/sharedStrings")) book->sharedStrings = rel.target;
    if (endsWith(rel.type, "/styles")) book->styles = rel.target;
  }
  // Workbook order is the order of <sheet> elements; a chart sheet has no cells to read.
  for (const std::string& id : sheetIds) {
    auto it = rels.find(id);
    if (it != rels.end() && endsWith(it->second.type, "/worksheet")) {
      book->sheet = it->second.target;
      return Status::ok();
    }
  }
  return Status::fail(Fault::badInput, "В файле Excel нет листа с таблицей");
}

// Which cell formats (the cells' s="…") show a date.
Status readDateStyles(ZipParts& zip, const std::string& part, size_t* budget,
                      std::vector<bool>* dateXf) {
  // Without styles dateXf stays empty, and SheetCells then treats no cell as a date.
  if (part.empty() || !zip.has(part)) return Status::ok();
  std::map<int, std::string> codes;
  bool inCellXfs = false;
  XmlEvents events;
  // Codes are looked up while the part streams by, so this relies on the custom formats (numFmts)
  // coming before cellXfs, as the schema orders them.
  events.open = [&](std::string_view name, const XmlAttrs& a) {
    if (name == "numFmt") {
      auto id = parseIndex(a.get("numFmtId"));
      // The bound keeps the cast to int in range. An xf whose id is missing or beyond it falls
      // back to 0, the General format.
      if (id && *id < 100000) codes[static_cast<int>(*id)] = std::string(a.get("formatCode"));
    } else if (name == "cellXfs") {
      inCellXfs = true;
    } else if (name == "xf" && inCellXfs) {
      auto id = parseIndex(a.get("numFmtId"));
      int fmt = id && *id < 100000 ? static_cast<int>(*id) : 0;
      auto code = codes.find(fmt);
      dateXf->push_back(isDateFormat(fmt, code == codes.end() ? "" : code->second));
    }
    return Status::ok();
  };
  events.close = [&](std::string_view name) {
    if (name == "cellXfs") inCellXfs = false;
    return Status::ok();
  };
  return parsePart(zip, part, budget, events);
}

// Every shared string, one after another in one buffer; rich text runs joined, phonetic
// hints (<rPh>) left out.
struct SharedStrings {
  std::string pool;
  // ends[i] is the offset just past string i, which begins where string i - 1 ended. "ab", "" and
  // "c" make the pool "abc" with ends 2, 2, 3, so at(1) is an empty text and at(3) is nullopt.
  std::vector<size_t> ends;

  // The view points into pool and is good only until pool next changes; the strings are complete
  // before any cell asks for one.
  std::optional<std::string_view> at(size_t i) const {
    if (i >= ends.size()) return std::nullopt;
    size_t begin = i == 0 ? 0 : ends[i - 1];
    return std::string_view(pool).substr(begin, ends[i] - begin);
  }
};

Status readSharedStrings(ZipParts& zip, const std::string& part, size_t* budget,
                         SharedStrings* out) {
  if (part.empty() || !zip.has(part)) return Status::ok();
  int phonetic = 0;
  bool inText = false;
  XmlEvents events;
  events.open = [&](std::string_view name, const XmlAttrs&) {
    if (name == "rPh") ++phonetic;
    if (name == "t" && phonetic == 0) inText = true;
    return Status::ok();
  };
  events.close = [&](std::string_view name) {
    if (name == "rPh") --phonetic;
    if (name == "t") inText = false;
    // Escapes are undone only once the string is whole, because text may arrive in pieces that
    // split an escape. The search for "_x" spares other strings the copy. An empty <si> still adds
    // an end, which keeps the later indexes in step with the file.
    if (name == "si") {
      size_t begin = out->ends.empty() ? 0 : out->ends.back();
      if (out->pool.find("_x", begin) != std::string::npos) {
        std::string text = unescapeCellText(std::string_view(out->pool).substr(begin));
        out->pool.resize(begin);
        out->pool += text;
      }
      out->ends.push_back(out->pool.size());
    }
    return Status::ok();
  };
  events.text = [&](std::string_view text) {
    if (inText) out->pool += text;
    return Status::ok();
  };
  return parsePart(zip, part, budget, events);
}

// The worksheet's cells, as they stream by.
class SheetCells {
 public:
  // Book, strings and styles are held by reference and must outlive this object; they also have to
  // be filled before parsing, since each cell is resolved at its closing tag.
  SheetCells(const SheetLimits& limits, const Workbook& book, const SharedStrings& strings,
             const std::vector<bool>& dateXf)
      : limits_(limits), book_(book), strings_(strings), dateXf_(dateXf), grid_(limits) {}

  // The handlers capture this, so the object must stay in place for as long as the events are in
  // use.
  XmlEvents events() {
    XmlEvents e;
    e.open = [this](std::string_view name, const XmlAttrs& a) { return open(name, a); };
    e.close = [this](std::string_view name) { return close(name); };
    e.text = [this](std::string_view text) { return this->text(text); };
    return e;
  }
  SheetTable take() { return grid_.take(); }

 private:
  Status open(std::string_view name, const XmlAttrs& a) {
    if (name == "sheetData") inData_ = true;
    if (!inData_) return Status::ok();
    if (name == "row") return openRow(a);
    if (name == "c") return openCell(a);
    if (!inCell_) return Status::ok();
    if (name == "rPh") ++phonetic_;
    // <v> holds a stored value and <t> the text of an inline string, whose runs are joined in
    // value_. The text of other elements, such as the formula in <f>, is not collected.
    if ((name == "v" || name == "t") && phonetic_ == 0) collecting_ = true;
    return Status::ok();
  }

  Status openRow(const XmlAttrs& a) {
    std::string_view r = a.get("r");
    // The r attribute is optional: a row without it follows the one before. After r="5" (row_ 4) a
    // bare row gets row_ 5, and a bare first row gets 0.
    if (r.empty()) {
      row_ = rowSeen_ ? row_ + 1 : 0;
    } else {
      auto n = parseIndex(r);
      if (!n || *n == 0 || *n > 1048576) return notExcel();
      row_ = *n - 1;
    }
    rowSeen_ = true;
    column_ = 0;
    return Status::ok();
  }

  Status openCell(const XmlAttrs& a) {
    std::string_view r = a.get("r");
    // A cell's own reference overrides the position its row set. Without one the cell takes
    // column_ as close() left it, so a bare cell after C1 lands in column D.
    if (!r.empty()) {
      auto ref = parseCellRef(r);
      if (!ref) return notExcel();
      column_ = ref->column;
      row_ = ref->row;
      rowSeen_ = true;
    }
    inCell_ = true;
    type_ = a.get("t");
    auto style = parseIndex(a.get("s"));
    // A style index that is missing, unreadable or past the end of the table means a plain number,
    // not an error.
    isDate_ = style && *style < dateXf_.size() && dateXf_[*style];
    value_.clear();
    phonetic_ = 0;
    return Status::ok();
  }

  Status text(std::string_view text) {
    if (!collecting_) return Status::ok();
    // Checked before appending, so value_ never grows past the limit however many pieces the text
    // arrives in.
    if (value_.size() + text.size() > limits_.maxCellBytes) return cellTooLong(limits_, row_);
    value_ += text;
    return Status::ok();
  }

  Status close(std::string_view name) {
    if (name == "sheetData") inData_ = false;
    if (name == "v" || name == "t") collecting_ = false;
    if (name == "rPh") --phonetic_;
    // A cell is stored at its closing tag, when all its text is in. Moving column_ on afterwards
    // gives the next cell without a reference its place.
    if (name != "c" || !inCell_) return Status::ok();
    inCell_ = false;
    std::string shown;
    if (Status s = cellText(&shown); !s.isOk()) return s;
    Status s = grid_.put(row_, column_, std::move(shown));
    ++column_;
    return s;
  }

  // Turns the collected text into what the cell shows, according to its t attribute; no attribute
  // means a number. An empty value gives an empty text whatever the type, so a type "s" cell
  // without <v> is blank, while an index outside the shared strings makes the file count as
  // damaged.
  Status cellText(std::string* out) {
    if (value_.empty()) {
      out->clear();
    } else if (type_ == "s") {
      auto i = parseIndex(value_);
      auto text = i ? strings_.at(*i) : std::nullopt;
      if (!text) return notExcel();
      *out = std::string(*text);
    } else if (type_ == "b") {
      *out = value_.empty() ? "" : value_ == "1" || value_ == "true" ? "TRUE" : "FALSE";
    } else if (type_ == "d") {
      *out = value_.substr(0, value_.find('T'));  // ISO 8601: the date part
    } else if (type_ == "" || type_ == "n") {
      *out = numberCellText();
    } else if (type_ == "inlineStr") {
      *out = unescapeCellText(value_);
    } else {
      *out = value_;  // formula strings ("str"), errors ("#N/A")
    }
    return Status::ok();
  }

  // A date cell whose serial has no calendar date falls back to the number: 0 in the 1900 system
  // shows as "0". Text that is no number at all is shown as stored.
  std::string numberCellText() const {
    if (value_.empty()) return "";
    if (isDate_) {
      auto shown = numberText(value_);
      double serial = 0;
      auto [end, ec] = std::from_chars(value_.data(), value_.data() + value_.size(), serial);
      if (ec == std::errc() && end == value_.data() + value_.size()) {
        if (auto date = serialDate(serial, book_.date1904)) return *date;
      }
      return shown ? *shown : value_;
    }
    auto shown = numberText(value_);
    return shown ? *shown : value_;
  }

  const SheetLimits& limits_;
  const Workbook& book_;
  const SharedStrings& strings_;
  const std::vector<bool>& dateXf_;
  SheetGrid grid_;
  bool inData_ = false;
  bool rowSeen_ = false;
  size_t row_ = 0;
  size_t column_ = 0;
  bool inCell_ = false;
  bool collecting_ = false;
  bool isDate_ = false;
  int phonetic_ = 0;
  std::string type_;
  std::string value_;
};

}  // namespace

std::string resolvePart(std::string_view folder, std::string_view target) {
  std::string path = !target.empty() && target.front() == '/'
                         ? std::string(target.substr(1))
                         : std::string(folder) + std::string(target);
  std::vector<std::string> parts;
  size_t start = 0;
  // The bound is inclusive so that an empty path or a trailing slash yields one empty segment,
  // which is dropped; start then passes the end and the loop stops.
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    std::string seg = path.substr(start, slash - start);
    if (seg == "..") {
      // A ".." with nothing left to remove is ignored, so a target cannot climb above the root.
      // "xl/worksheets/" with "../sharedStrings.xml" drops "worksheets" and leaves
      // "xl/sharedStrings.xml".
      if (!parts.empty()) parts.pop_back();
    } else if (!seg.empty() && seg != ".") {
      parts.push_back(std::move(seg));
    }
    start = slash + 1;
  }
  std::string out;
  for (const std::string& p : parts) out += (out.empty() ? "" : "/") + p;
  return out;
}

// The order matters: the workbook names the other parts and the date system, and styles and shared
// strings must be loaded before the sheet, whose cells are resolved as they stream past.
Status readXlsx(std::string_view bytes, const SheetLimits& limits, SheetTable* out) {
  ZipParts zip(bytes);
  if (Status s = zip.open(); !s.isOk()) return s;
  // What may still be unpacked from this archive, counted across all its parts.
  size_t budget = limits.maxUnpackedBytes;
  Workbook book;
  if (Status s = readWorkbook(zip, &budget, &book); !s.isOk()) return s;
  std::vector<bool> dateXf;
  if (Status s = readDateStyles(zip, book.styles, &budget, &dateXf); !s.isOk()) return s;
  SharedStrings strings;
  if (Status s = readSharedStrings(zip, book.sharedStrings, &budget, &strings); !s.isOk()) {
    return s;
  }
  SheetCells cells(limits, book, strings, dateXf);
  // XmlReader keeps a reference to the events, so they need a variable that lives through the
  // parse.
  XmlEvents events = cells.events();
  if (Status s = parsePart(zip, book.sheet, &budget, events); !s.isOk()) return s;
  *out = cells.take();
  return Status::ok();
}

}  // namespace kr
