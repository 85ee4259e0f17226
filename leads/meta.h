// Meta lead ads: the connected Facebook page, its lead forms polled every two minutes, and the
// local routes with which the head connects a page, syncs and switches it off.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/in_use.h"
#include "core/json.h"
#include "core/locking.h"
#include "core/report_count.h"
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

// The Meta connection of the running program with its status and poller, under one lock that is
// never held across a Graph API request.
class MetaSource {
 public:
  // Held for a whole sync, so that the poller and a manual sync run one after the other. Taken
  // before `mu`.
  Mutex syncMu;
  Mutex mu;

  MetaState state GUARDED_BY(mu);
  // Shown by GET /api/local/meta: checked, error, forms, lastAdded.
  json status GUARDED_BY(mu) = json::object();
  // Pages found by the connect step, sorted by name, until one is chosen.
  std::vector<FbPage> candidatePages GUARDED_BY(mu);
  // Syncs that have finished writing `status`.
  ReportCount reports GUARDED_BY(mu);
  // The poller. Started and asked to stop under `mu`, so that it follows the state it was
  // decided on; joined without it, since a sync in progress needs it.
  Task poller;
};

// The Meta source of the running program: the one an InUse<MetaSource> made current, else the
// process's own.
MetaSource& metaSource();

// The file's form: one-space indent, empty members left out.
std::string encodeMeta(const MetaState& m);
// Reads the file into the state; a missing or unreadable file changes nothing.
void loadMeta() EXCLUDES(metaSource().mu);
// Writes the file; a failed write is logged and the connection stays in memory.
void saveMeta() REQUIRES(metaSource().mu);
// Sets one status entry.
void setMetaStatus(const std::string& key, const json& value) EXCLUDES(metaSource().mu);
// Waits at most `limit` until a sync finishes after `seen` reports; false on time-out.
bool waitMetaReport(uint64_t seen, std::chrono::milliseconds limit) EXCLUDES(metaSource().mu);

// The entries of one form created after `since`, following next pages (at most 20 requests).
std::string fetchLeads(const std::string& formId, int64_t since, const std::string& pageToken,
                       std::vector<MetaLead>* out);

struct SyncResult {
  int added = 0;
  std::string error;  // "" on success
};
// One sync of every lead form of the page; whole syncs never overlap.
SyncResult syncLeads() EXCLUDES(metaSource().syncMu, metaSource().mu);

// The pages a long-lived user token can manage; when there are none, *diagnostic says why.
std::vector<FbPage> findPages(const std::string& userToken, std::string* diagnostic);

// Loads the state and starts the poller when a page is connected; stops any earlier one.
void startLeads() EXCLUDES(metaSource().mu);
// Asks the poller to stop and returns at once (it ends after a sync in progress); safe under the
// store lock, which a sync needs.
void stopLeads() EXCLUDES(metaSource().mu);
// Stops the poller and waits until it has ended. No lock held.
void joinLeads() EXCLUDES(metaSource().syncMu, metaSource().mu);
// The poller: a sync every two minutes until asked to stop.
void leadsLoop(TaskRun& run) EXCLUDES(metaSource().mu);

}  // namespace kr
