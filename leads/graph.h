// Reading Meta's Graph API: its address, one GET request with Meta's error objects turned into
// our error texts, and the records read from its replies.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json.h"

namespace kr {

using GraphParams = std::vector<std::pair<std::string, std::string>>;

// A lead form of a page.
struct LeadForm {
  std::string id, name, status;
};

// One answered question of a lead.
struct LeadField {
  std::string name;
  std::vector<std::string> values;
};

// One entry of a lead form.
struct MetaLead {
  std::string id, createdTime, adName, campaignName, platform;
  std::vector<LeadField> fieldData;
};

// A page the token can manage; `access_token` is empty when the account lacks full access.
struct FbPage {
  std::string id, name, accessToken;
};

// KR_GRAPH_API without one trailing "/", or Meta's address for version v24.0.
std::string graphBase();

// GETs a path under graphBase (with the parameters) or an absolute next-page address
// (unchanged). Returns "" and the reply object in *out, or the error text.
std::string graphGet(const std::string& pathOrURL, const GraphParams& params, json* out);
// The reply body of a Graph request answered with HTTP `status`: "" and the reply object in
// *out, or the error text (Meta's own message, the expired-token text, or a bad-reply text).
std::string decodeGraphReply(std::string_view text, int status, json* out);

// The records of a reply's `data` list; members of another type count as empty.
std::vector<LeadForm> formsOf(const json& reply);
std::vector<MetaLead> leadsOf(const json& reply);
std::vector<FbPage> pagesOf(const json& reply);
// The absolute address in paging.next, "" at the end.
std::string nextPageOf(const json& reply);

}  // namespace kr
