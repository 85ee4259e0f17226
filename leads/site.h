// Website leads: the agency's lead.php polled every two minutes, the local routes that connect
// it, and the public endpoint through which a script on the same host hands over one enquiry.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/in_use.h"
#include "core/json.h"
#include "core/locking.h"
#include "core/report_count.h"
#include "core/task.h"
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
  std::string utmSource, utmCampaign, utmContent;
};

// The website connection of the running program with its status and poller, under one lock that
// is never held during an HTTP request or addIncoming.
class SiteSource {
 public:
  Mutex mu;

  SiteState state GUARDED_BY(mu);
  // Shown by GET /api/local/site: checked, error, total, lastAdded.
  json status GUARDED_BY(mu) = json::object();
  // Syncs that have finished writing `status`.
  ReportCount reports GUARDED_BY(mu);
  // The poller. Started and asked to stop under `mu`, so that it follows the state it was
  // decided on; joined without it, since a poll in progress needs it.
  Task poller;
};

// The site source of the running program: the one an InUse<SiteSource> made current, else the
// process's own.
SiteSource& siteSource();

// The file's form: one-space indent, empty members left out.
std::string encodeSite(const SiteState& s);
// Reads the file (a missing or unreadable file leaves the values) and makes the key when there
// is none, saving it at once.
void loadSite() EXCLUDES(siteSource().mu);
// Writes the file; a failed write is logged and the connection stays in memory.
void saveSite() REQUIRES(siteSource().mu);
// Waits at most `limit` until a sync finishes after `seen` reports; false on time-out.
bool waitSiteReport(uint64_t seen, std::chrono::milliseconds limit) EXCLUDES(siteSource().mu);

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
SyncResult syncSite() EXCLUDES(siteSource().mu);
// Loads the state and starts the poller when connected; stops any earlier one.
void startSite() EXCLUDES(siteSource().mu);
// Asks the poller to stop and returns at once (it ends after a poll in progress).
void stopSite() EXCLUDES(siteSource().mu);
// Stops the poller and waits until it has ended. No lock held.
void joinSite() EXCLUDES(siteSource().mu);

// The agency's site domain: KR_SITE_DOMAIN, or "example.uz" when it is not set or blank.
std::string siteDomain();

}  // namespace kr
