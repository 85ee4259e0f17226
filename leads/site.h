// Website leads: the agency's lead.php polled every two minutes, the local routes that connect
// it, and the public endpoint through which a script on the same host hands over one enquiry.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "leads/incoming.h"
#include "leads/meta.h"

namespace kr {

inline constexpr const char* kSiteFile = "Лавента - сайт.json";

// The connection, kept in kSiteFile (owner-only: it holds the shared key).
struct SiteState {
  std::string url;   // full address of lead.php; empty = not connected
  std::string key;   // "kr_" and 32 hex digits, made once
  int64_t last = 0;  // highest lead number received
};

// One enquiry as lead.php returns it.
struct SiteLead {
  int64_t n = 0;
  std::string time, name, phone, dest, when, people, comment, page, lang;
  std::string utm_source, utm_campaign, utm_content;
};

// The site lock. It guards `site`, `siteStatus` and the poller generation; never held during an
// HTTP request or addIncoming.
extern std::mutex siteMu;
extern SiteState site;
// Shown by GET /api/local/site: checked, error, total, lastAdded.
extern json siteStatus;

// The file's form: one-space indent, empty members left out.
std::string encodeSite(const SiteState& s);
// Reads the file (a missing or unreadable file leaves the values) and makes the key when there
// is none, saving it at once. Takes siteMu.
void loadSite();
// Writes the file; a failed write is ignored. Requires: siteMu held.
void saveSite();
// How many syncs have finished writing `siteStatus`. Requires: siteMu held.
uint64_t siteReports();
// Waits at most `limit` until a sync finishes after `seen` reports; false on time-out. Takes
// siteMu.
bool waitSiteReport(uint64_t seen, std::chrono::milliseconds limit);

// Where fetchSiteOnce puts the key: always in the X-Key header, and also in the address.
enum class KeyInAddress { no, yes };

struct SiteFetch {
  std::vector<SiteLead> leads;
  std::string error;        // "" on success
  bool askWithKey = false;  // the script saw no key: ask again with the key in the address
};
// lead.php's reply: `app` and `error` texts, and the leads when the reply has a list.
struct SiteReply {
  std::string app, error;
  bool hasLeads = false;
  bool wrongKey = false;  // lead.php refused our key; it has no code for it, only these words
  std::vector<SiteLead> leads;
};
// False when the body is not an object of lead.php's reply shape.
bool readSiteReply(std::string_view body, SiteReply* r);

// One request to lead.php for the leads after `since`.
SiteFetch fetchSiteOnce(const std::string& url, const std::string& key, int64_t since,
                        KeyInAddress keyInAddress);
// fetchSiteOnce, repeated with the key in the address for hostings that drop the header.
SiteFetch fetchSite(const std::string& url, const std::string& key, int64_t since);

IncomingLead siteToIncoming(const SiteLead& lead);

// Polls once; the number of clients added or updated, or the error.
SyncResult syncSite();
// Loads the state and starts the poller when connected; stops any earlier one.
void startSite();
// Asks the poller to stop and returns at once (it ends after a poll in progress).
void stopSite();
// Stops the poller and waits until it has ended. No lock held.
void joinSite();

// The agency's site domain: KR_SITE_DOMAIN, or "example.uz" when it is not set or blank.
std::string siteDomain();

}  // namespace kr
