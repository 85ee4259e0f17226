// The tour-operator list: built-in entries, cleaning and the file.
#include "office/tour_ops.h"

#include <set>

#include "core/crypto.h"
#include "core/datadir.h"
#include "core/files.h"
#include "core/http_client.h"
#include "core/journal.h"
#include "core/json_parse.h"
#include "core/patterns.h"
#include "core/record_codec.h"
#include "core/store.h"
#include "core/text.h"
#include "office/office_state.h"

namespace kr {
namespace {

constexpr size_t kNameChars = 60;
constexpr size_t kDescChars = 200;

// The built-in operators with their booking sites. The addresses are settings of this
// deployment, kept here in one place; the logos are the images under web/img/ops/.
struct BuiltinOp {
  const char* id;
  const char* name;
  const char* url;
  const char* bg;
};
constexpr BuiltinOp kBuiltinOps[] = {
    {"malva", "MalvaTour", "https://malvatour.uz", "#6A2C91"},
    {"kompas", "Kompas Tour", "https://kompastour.uz", "#00A9E0"},
    {"funsun", "FUN&SUN", "https://fstravel.uz", "#E30613"},
    {"asialuxe", "AsiaLuxe", "https://asialuxe.uz", "#0273FF"},
    {"selfie", "Selfie Travel", "https://selfietravel.uz", "#E2574C"},
    {"centrum", "Centrum Holidays", "https://centrumholidays.uz", "#2D4BFF"},
    {"easybooking", "EasyBooking", "https://easybooking.uz", "#13B5D6"},
    {"flykhiva", "FlyKhiva Travel", "https://flykhiva.uz", "#E8452C"},
    {"crystalbay", "Crystal Bay Tours", "https://crystalbay.uz", "#2E3A8C"},
    {"prestige", "Prestige Travel", "https://prestigetravel.uz", "#F28C00"},
    {"kazunion", "Kazunion", "https://kazunion.uz", "#E8562A"},
    {"aqua", "AQUA Agency", "https://aquaagency.uz", "#19B5B5"},
};

// Keys in any letter case; an operator with a value of another type is refused whole.
constexpr Omit kOmit = Omit::whenEmpty;
// Drives both encoding and decoding, so a TourOp member without a row here is neither saved nor
// read back.
const Field<TourOp> kTourOpFields[] = {
    {"id", &TourOp::id, Omit::never, Wrong::refuse},
    {"name", &TourOp::name, Omit::never, Wrong::refuse},
    {"url", &TourOp::url, Omit::never, Wrong::refuse},
    {"logo", &TourOp::logo, kOmit, Wrong::refuse},
    {"desc", &TourOp::desc, kOmit, Wrong::refuse},
    {"bg", &TourOp::bg, kOmit, Wrong::refuse},
};

// Sets opsLoaded before reading, so the file is tried once per OfficeState whatever the outcome.
// The built-ins go in first and stay when the file can't be read or decoded; a file holding []
// replaces them with an empty list.
void loadOps() REQUIRES(store().mu) {
  OfficeState& office = officeState();
  office.opsLoaded = true;
  std::vector<TourOp>& ops = office.ops;
  ops = builtinTourOps();
  std::string text;
  if (!readFile(dataPath(kTourOpsFile), &text)) return;
  std::vector<TourOp> list;
  if (decodeTourOps(text, &list)) ops = std::move(list);
}

ojson listReply(const std::vector<TourOp>& list) {
  ojson arr = ojson::array();
  for (const TourOp& op : list) arr.push_back(encodeTourOp(op));
  return ojson{{"operators", std::move(arr)}};
}

}  // namespace

std::vector<TourOp> builtinTourOps() {
  std::vector<TourOp> list;
  for (const BuiltinOp& b : kBuiltinOps) {
    // The id also names the image: "aqua" gives "ops/aqua.png".
    list.push_back({b.id, b.name, b.url, std::string("ops/") + b.id + ".png", "", b.bg});
  }
  return list;
}

ojson encodeTourOp(const TourOp& op) {
  return encodeRecord(kTourOpFields, op);
}

std::string encodeTourOps(const std::vector<TourOp>& list) {
  ojson arr = ojson::array();
  for (const TourOp& op : list) arr.push_back(encodeTourOp(op));
  return arr.dump(1);
}

// All or nothing: entries gather in a local list and *out is written only after the last one
// decodes, so a single bad entry makes loadOps keep the built-ins.
bool decodeTourOps(std::string_view text, std::vector<TourOp>* out) {
  json j = parseJSON(text);
  if (!j.is_array()) return false;
  std::vector<TourOp> list;
  for (const json& e : j) {
    TourOp op;
    if (e.is_null() || !decodeTourOp(e, &op)) return false;
    list.push_back(std::move(op));
  }
  *out = std::move(list);
  return true;
}

bool decodeTourOp(const json& j, TourOp* op) {
  TourOp o;
  if (!decodeRecord(kTourOpFields, j, &o, Keys::anyCase)) return false;
  *op = std::move(o);
  return true;
}

// Edits *op in place, so after a failure it may already be trimmed or carry an added scheme. A bad
// name or link refuses the operator, while a bad logo or colour is just dropped.
Status cleanTourOp(TourOp* op) {
  // Trimmed before cutting, so that leading blanks don't use up the 60 characters.
  op->name = cutChars(trimSpace(op->name), kNameChars);
  op->desc = cutChars(trimSpace(op->desc), kDescChars);
  op->url = trimSpace(op->url);
  if (op->name.empty()) return Status::fail(Fault::badInput, "Укажите название туроператора");
  if (!op->url.empty()) {
    if (op->url.find("://") == std::string::npos) op->url = "https://" + op->url;
    std::string scheme, host;
    bool ok = urlSchemeHost(op->url, &scheme, &host) && (scheme == "https" || scheme == "http") &&
              !host.empty();
    if (!ok) return Status::fail(Fault::badInput, "Неверная ссылка у «" + op->name + "»");
  }
  if (!isOperatorLogo(op->logo)) op->logo.clear();
  if (!isColor(op->bg)) op->bg.clear();
  if (op->id.empty()) op->id = randHex(6);
  return Status::ok();
}

// Returns the live list, not a copy: replaceTourOps changes this same vector, so the reference is
// good only under the store's lock.
const std::vector<TourOp>& tourOps() {
  if (!officeState().opsLoaded) loadOps();
  return officeState().ops;
}

ojson tourOpsReply() {
  return listReply(tourOps());
}

// Cleans every entry before touching the live list, so one bad entry refuses the whole replacement
// and leaves memory and file as they were.
Status replaceTourOps(std::vector<TourOp> list, const std::string& who) {
  if (list.size() > kMaxTourOps)
    return Status::fail(Fault::badInput, "Слишком много туроператоров");
  std::set<std::string> seen;
  for (TourOp& op : list) {
    // Ids are compared after cleaning, which fills in empty ones. Of two entries with the id
    // "aqua" the first keeps it and the second gets a random one, drawn again while it is already
    // taken in this list.
    if (Status st = cleanTourOp(&op); !st.isOk()) return st;
    while (!seen.insert(op.id).second) op.id = randHex(6);
  }
  tourOps();  // a later first use must not read the file over the new list
  std::vector<TourOp>& ops = officeState().ops;
  ops = std::move(list);
  if (Status st = writeAtomic(dataPath(kTourOpsFile), encodeTourOps(ops)); !st.isOk()) {
    return Status::fail(Fault::storage, "Не удалось сохранить: " + st.message);
  }
  // Reached only once the file is written, so a failed save adds no log entry.
  addLog({0, who, "update", "ops", "", "Туроператоры", "Изменён список туроператоров"});
  return Status::ok();
}

}  // namespace kr
