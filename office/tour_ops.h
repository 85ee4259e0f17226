// The tour-operator quick links: a short list of the operators' booking sites with logo, colour
// and description, built in until the head saves a list of the agency's own.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/status.h"
#include "core/store.h"

namespace kr {

inline constexpr const char* kTourOpsFile = "Лавента - туроператоры.json";
inline constexpr size_t kMaxTourOps = 100;

// One operator. Field order is the JSON key order.
struct TourOp {
  std::string id;
  std::string name;
  std::string url;   // http(s) address with a host, or ""
  std::string logo;  // "ops/<name>.png" (built in) or an uploaded image id; omitted when ""
  std::string desc;  // omitted when ""
  std::string bg;    // "#RRGGBB"; omitted when ""
};

// The twelve operators offered until the head saves a list.
std::vector<TourOp> builtinTourOps();

ojson encodeTourOp(const TourOp& op);
// A JSON object whose known keys (any letter case) hold texts or null; false otherwise.
bool decodeTourOp(const json& j, TourOp* op);
// The operators file: a list, one-space indent.
std::string encodeTourOps(const std::vector<TourOp>& list);
// The operators file's text: false unless it is a list of entries that all decode.
bool decodeTourOps(std::string_view text, std::vector<TourOp>* out);

// Normalises one entry in place; a refusal carries the message for the head.
Status cleanTourOp(TourOp* op);

// The current list: the file read on first use, the built-in list when there is none.
const std::vector<TourOp>& tourOps() REQUIRES(store().mu);

// The list as replied: {"operators": [...]}.
ojson tourOpsReply() REQUIRES(store().mu);
// Cleans each entry (a repeated id gets a new one), then keeps and writes the list and notes
// the change in the journal under `who`.
Status replaceTourOps(std::vector<TourOp> list, const std::string& who) REQUIRES(store().mu);

}  // namespace kr
