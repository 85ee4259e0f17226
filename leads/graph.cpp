// The Graph API client. Only the paths, parameters, fields and error codes the lead poller
// relies on are read; everything else in Meta's replies is ignored.
#include "leads/graph.h"

#include <cstdlib>

#include <fmt/format.h>

#include "core/http_client.h"
#include "core/json_fields.h"
#include "core/json_parse.h"
#include "core/settings.h"

namespace kr {
namespace {

// Gives the record readers a list they can loop over unchecked: the reply's own array, or the
// shared empty one when "data" is missing or not an array. The result can point into `reply`,
// which must outlive its use.
const json& dataOf(const json& reply) {
  static const json empty = json::array();
  auto it = reply.find("data");
  return it != reply.end() && it->is_array() ? *it : empty;
}

}  // namespace

std::string graphBase() {
  return settings().graphApi;
}

std::string graphGet(const std::string& pathOrURL, const GraphParams& params, json* out) {
  HttpRequest req;
  req.url = pathOrURL;
  // An address starting with "http" is requested as it stands and `params` is ignored; a path gets
  // the base in front and its parameters escaped, the first after "?" and later ones after "&".
  if (!pathOrURL.starts_with("http")) {
    req.url = graphBase() + pathOrURL;
    for (size_t i = 0; i < params.size(); i++) {
      req.url += i == 0 ? "?" : "&";
      req.url += queryEscape(params[i].first) + "=" + queryEscape(params[i].second);
    }
  }
  req.timeoutSec = 30;
  HttpReply reply = httpDo(req);
  // A failed transfer is reported before the body is looked at. Otherwise the HTTP status alone
  // decides nothing: it only goes into the bad-reply text.
  if (!reply.error.empty()) return "нет связи с Meta: " + reply.error;
  return decodeGraphReply(reply.body, reply.status, out);
}

// `*out` is written only on success, so after an error the caller's value is unchanged.
std::string decodeGraphReply(std::string_view text, int status, json* out) {
  json body = parseJSON(text);
  std::string badReply = fmt::format("неверный ответ Meta (код {})", status);
  if (!body.is_object()) return badReply;
  auto err = body.find("error");
  if (err != body.end() && err->is_object()) {
    auto code = err->find("code");
    // Tested before the message is read, so code 190 gives the reconnect text even when Meta sends
    // its own. Reading as double accepts 190 and 190.0 alike, while the string "190" does not
    // match.
    if (code != err->end() && code->is_number() && code->get<double>() == 190) {
      return "Ключ доступа Meta больше не действует — подключите Instagram заново";
    }
    std::string message = textAt(*err, "message");
    // An error without a message must still read as an error.
    return message.empty() ? badReply : message;
  }
  *out = std::move(body);
  return "";
}

std::vector<LeadForm> formsOf(const json& reply) {
  std::vector<LeadForm> out;
  for (const json& f : dataOf(reply)) {
    out.push_back({textAt(f, "id"), textAt(f, "name"), textAt(f, "status")});
  }
  return out;
}

// Entries are kept even when incomplete: one without a "field_data" array still becomes a lead,
// with no fields.
std::vector<MetaLead> leadsOf(const json& reply) {
  std::vector<MetaLead> out;
  for (const json& l : dataOf(reply)) {
    MetaLead lead{textAt(l, "id"),       textAt(l, "created_time"),
                  textAt(l, "ad_name"),  textAt(l, "campaign_name"),
                  textAt(l, "platform"), {}};
    // The object test is repeated below because both branches must give an iterator, and end() of
    // a non-object must not be dereferenced.
    auto fields = l.is_object() ? l.find("field_data") : l.end();
    if (l.is_object() && fields != l.end() && fields->is_array()) {
      for (const json& f : *fields) {
        LeadField field{textAt(f, "name"), {}};
        auto values = f.is_object() ? f.find("values") : f.end();
        if (f.is_object() && values != f.end() && values->is_array()) {
          for (const json& v : *values) {
            // Values that are not strings are skipped, so ["a", 5] leaves just "a"; a field left
            // with no values still keeps its name.
            if (v.is_string()) field.values.push_back(v.get<std::string>());
          }
        }
        lead.fieldData.push_back(std::move(field));
      }
    }
    out.push_back(std::move(lead));
  }
  return out;
}

std::vector<FbPage> pagesOf(const json& reply) {
  std::vector<FbPage> out;
  for (const json& p : dataOf(reply)) {
    out.push_back({textAt(p, "id"), textAt(p, "name"), textAt(p, "access_token")});
  }
  return out;
}

// An empty result tells the caller to stop paging; otherwise the address can go straight to
// graphGet, which leaves absolute addresses unchanged.
std::string nextPageOf(const json& reply) {
  auto paging = reply.find("paging");
  return paging != reply.end() ? textAt(*paging, "next") : "";
}

}  // namespace kr
