// Meta lead ads: the connected Facebook page, its lead forms polled every two minutes, and the
// local routes with which the head connects a page, syncs and switches it off.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/json.h"
#include "core/task.h"
#include "leads/graph.h"

namespace kr {

inline constexpr const char* kMetaFile = "Лавента - instagram.json";

// The connection, kept in kMetaFile (owner-only: it holds the page token).
struct MetaState {
  std::string pageId;
  std::string pageName;
  std::string pageToken;  // non-empty = connected
  // Per lead form, the creation time (Unix seconds) of the newest entry taken in.
  std::map<std::string, int64_t> since;
};

// The Meta lock. It guards `meta`, `metaStatus`, `candidatePages` and the poller generation;
// it is never held across a Graph API request.
extern std::mutex metaMu;
extern MetaState meta;
// Shown by GET /api/local/meta: checked, error, forms, lastAdded.
extern json metaStatus;
// Pages found by the connect step, sorted by name, until one is chosen.
extern std::vector<FbPage> candidatePages;

// The file's form: one-space indent, empty members left out.
std::string encodeMeta(const MetaState& m);
// Reads the file into `meta`; a missing or unreadable file changes nothing. Takes metaMu.
void loadMeta();
// Writes the file; a failed write is ignored. Requires: metaMu held.
void saveMeta();
// Sets one status entry. Takes metaMu.
void setMetaStatus(const std::string& key, const json& value);
// How many syncs have finished writing `metaStatus`. Requires: metaMu held.
uint64_t metaReports();
// Waits at most `limit` until a sync finishes after `seen` reports; false on time-out. Takes
// metaMu.
bool waitMetaReport(uint64_t seen, std::chrono::milliseconds limit);

// The entries of one form created after `since`, following next pages (at most 20 requests).
std::string fetchLeads(const std::string& formId, int64_t since, const std::string& pageToken,
                       std::vector<MetaLead>* out);

struct SyncResult {
  int added = 0;
  std::string error;  // "" on success
};
// One sync of every lead form of the page; whole syncs never overlap.
SyncResult syncLeads();

// The pages a long-lived user token can manage; when there are none, *diagnostic says why.
std::vector<FbPage> findPages(const std::string& userToken, std::string* diagnostic);

// Loads the state and starts the poller when a page is connected; stops any earlier one.
void startLeads();
// Asks the poller to stop and returns at once (it ends after a sync in progress); safe under the
// store lock, which a sync needs.
void stopLeads();
// Stops the poller and waits until it has ended. No lock held.
void joinLeads();
// The poller: a sync every two minutes until asked to stop.
void leadsLoop(TaskRun& run);

}  // namespace kr
