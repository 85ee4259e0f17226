// The agent computer's offline copy and queue: their records, the offline lock that guards
// them with the offline state, and their two files in the data folder.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/locking.h"
#include "server/reply.h"

namespace kr {

inline constexpr const char* kOffCacheFile = "Лавента - офлайн копия.json";
inline constexpr const char* kOffQueueFile = "Лавента - офлайн очередь.json";

// What the page needs to start and to show the client list, as the server last answered it.
struct OffCache {
  int64_t at = 0;       // when the last full client list was taken, Unix ms; 0: never
  std::string status;   // raw reply bodies; "" when none
  std::string clients;  // GET /api/clients, later changed by offline writes
  std::string groups;
  std::map<std::string, std::string> me;  // tokHash(token) → raw profile
};

// A client created ("post") or changed ("put") without a connection, waiting to be sent.
struct OffItem {
  std::string kind;
  std::string tempId;  // "post": the temporary id
  std::string id;      // "put": the client's id
  json base;           // "put": the client before the first offline change; null when none
  json body;           // the client as it should become
  std::string token;   // the session that made the change; the item is sent with it
  int64_t at = 0;      // last change, Unix ms
  std::string name;
};

// The copy, the queue and the state of sending them. The current one is offCopy().
class OfflineCopy {
 public:
  // The offline lock. No HTTP request is made while it is held.
  Mutex mu;
  OffCache cache GUARDED_BY(mu);
  std::vector<OffItem> queue GUARDED_BY(mu);  // oldest first
  bool loaded GUARDED_BY(mu) = false;         // both files have been read
  bool offline GUARDED_BY(mu) = false;        // the last attempt to reach the server failed
  bool syncing GUARDED_BY(mu) = false;        // a send run is in progress
  std::string lastErr GUARDED_BY(mu);         // the last send problem
  int64_t sent GUARDED_BY(mu) = 0;            // items sent since the page last acknowledged
  // The revision at which cache.clients is exactly the server's list, so that the changes
  // since then can be laid over it; 0 when offline writes changed it or none was fetched.
  int64_t exactRev GUARDED_BY(mu) = 0;
  // Notified, under the lock, whenever a send run ends.
  std::condition_variable_any runEnded;
};

OfflineCopy& offCopy();

// Reads both files the first time it is called; unreadable files count as empty.
void offLoad() REQUIRES(offCopy().mu);
// Write the copy, and the queue (owner-only: its items carry session tokens; the file is
// removed when the queue is empty). A failed write is logged; the change stays in memory.
void offSaveCache() REQUIRES(offCopy().mu);
void offSaveQueue() REQUIRES(offCopy().mu);

// The copy's key for a session: 24 hex digits of SHA-256 over "pa-lun:" and the token, so
// tokens themselves never reach the copy file.
std::string tokHash(std::string_view token);

// The copy's client-list object, or {"rev":0,"clients":[]} when it does not decode; its
// `clients` member is always an array.
json offClients() REQUIRES(offCopy().mu);
// Stores the client-list object into the copy and saves it.
void offPutClients(const json& list) REQUIRES(offCopy().mu);
// The `name` of the stored profile of this session, "" when none.
std::string offMeName(std::string_view token) REQUIRES(offCopy().mu);

// The file forms, for the files and their tests.
std::string encodeOffCache(const OffCache& c);
OffCache decodeOffCache(std::string_view text);
std::string encodeOffQueue(const std::vector<OffItem>& q);
std::vector<OffItem> decodeOffQueue(std::string_view text);

}  // namespace kr
