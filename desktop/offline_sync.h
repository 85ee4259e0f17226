// Talking to the server for the offline layer, and sending the queue when the link is back.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "desktop/offline_store.h"
#include "server/reply.h"

namespace kr {

// The one error that means the server was out of reach.
inline constexpr const char* kOfflineErr = "нет связи";

struct OffReply {
  int status = 0;
  std::string body;
  bool offline = false;  // no reply, a broken one, or 502, 503 or 504: the server is out of reach
};

// Sends one request to the server of the settings (the query is not passed on). No reply,
// a broken reply, or status 502, 503 or 504 mark it offline; any other status is returned.
OffReply offFwd(std::string_view method, std::string_view path, const std::string& token,
                const std::string& body);

// Equal when both encode to the same JSON (a missing value is null; keys in sorted order).
bool jsonEq(const json& a, const json& b);
// Three-way merge of a change made offline: the server's client with every key that differs
// between `base` and `mine` (except id, updated, updatedBy) set to mine's value, or removed
// when mine does not have it.
json offMerge(const json& server, const json& base, const json& mine);

// What the server holds during one send run: session token → client id → client.
using OffServerCopy = std::map<std::string, std::map<std::string, json>>;

struct OffSendResult {
  bool done = false;     // the item leaves the queue
  bool offline = false;  // the server was out of reach (err is then kOfflineErr)
  std::string err;       // kOfflineErr, a message for the user, or ""
  json sent;             // what the server stored, when it did
};
// Sends one queued item with its session token.
OffSendResult offSend(const OffItem& item, OffServerCopy& copy);

// Sends the queue, oldest first, stopping at an item that cannot be sent; one run at a time.
void offSync();
// offSync, and when another run was already going, waiting for that run to end.
void offSyncAndWait();
// offSync on the desktop's background pool (chores.h).
void offSyncLater();
// Notes whether the server answered; when it did and items wait, starts a send run.
void offSetOnline(bool online);

}  // namespace kr
