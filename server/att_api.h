// The attendance routes of the CRM API: marks of arrival and departure, the monthly views, the
// head's fine changes and schedule settings.
#pragma once

#include <string>

#include "core/store.h"
#include "server/http.h"

#include "server/router.h"

namespace kr {

// Whether marks may be made from where the request comes: an office computer (this one, or an
// agent computer forwarding for its window) yes; an ordinary browser, a phone or Telegram no.
bool fromDesktop(const Request& req);

// Sends the text (Telegram HTML, no buttons) to every head with a linked Telegram account from
// a task of its own, when the bot runs.
void attNotify(const std::string& text) REQUIRES(store().mu);

void handleAttMe(Call& call) REQUIRES(store().mu);        // GET /api/att/me
void handleAttIn(Call& call) REQUIRES(store().mu);        // POST /api/att/in
void handleAttOut(Call& call) REQUIRES(store().mu);       // POST /api/att/out
void handleAttMonth(Call& call) REQUIRES(store().mu);     // GET /api/att (head)
void handleAttFine(Call& call) REQUIRES(store().mu);      // POST /api/att/fine (head)
void handleAttSettings(Call& call) REQUIRES(store().mu);  // PUT /api/att/settings (head)

}  // namespace kr
