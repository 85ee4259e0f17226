// The external API for the provider's services on the same host, and the cloud-side routes
// for the business kind and feedback.
#pragma once

#include <string>

#include "core/store.h"
#include "server/http.h"

#include "server/router.h"

namespace kr {

// KR_EXT_KEY, or KR_LEAD_KEY when the first is empty.
std::string extKey();
// A loopback caller whose request no tunnel or proxy passed on, with a key of at least 16 bytes
// sent in X-KR-Key (compared in constant time).
bool extOK(const Request& req);

inline constexpr const char* kBotTokenFile = "Лавента - telegram.json";

// The cloud server's bot token: KR_TG_TOKEN when set, else the token file's; "" when neither.
std::string cloudBotToken();

// Adds the external routes to the public handler's router.
void registerExt(Router& r);

void handleBizGet(Call& call) REQUIRES(store().mu);       // GET /api/biz
void handleBizPut(Call& call) REQUIRES(store().mu);       // PUT /api/biz (head)
void handleFeedbackGet(Call& call) REQUIRES(store().mu);  // GET /api/feedback
void handleFeedbackPost(Call& call);  // POST /api/feedback (checks the session itself)
void handleCloudBotGet(Call& call) REQUIRES(store().mu);  // GET /api/cloud/bot (head)
void handleCloudBotPut(Call& call) REQUIRES(store().mu);  // PUT /api/cloud/bot (head)

}  // namespace kr
