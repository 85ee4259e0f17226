// The CRM API router: method + path patterns with {name} wildcards, exact paths and subtrees
// ending in "/"; the most specific pattern wins.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/locking.h"
#include "core/store.h"
#include "server/http.h"

namespace kr {

struct User;

// Who may call a route: anyone, a signed-in account, or a head (role "admin").
enum class Access { open, user, head };

// One API call as a handler sees it.
struct Call {
  const Request& req;
  Response& res;
  std::map<std::string, std::string, std::less<>> params;  // values of the {name} wildcards
  // The signed-in account for `user` and `head` routes; valid while the store lock is held and
  // the account list does not change (copy what you need before removing an account).
  User* user = nullptr;
  // Held for the whole of a signed-in call, whose handlers are therefore declared
  // REQUIRES(store().mu); a handler may unlock it around a slow outside call and must lock it
  // again before touching the store.
  MutexLock* storeLock = nullptr;

  const std::string& param(std::string_view name) const;
};

using Handler = void (*)(Call&);

// Lets go of the store lock of a signed-in call for its scope, around a slow outside call (a
// password hash, Telegram), and takes it again at the end.
class SCOPED_CAPABILITY StoreUnlocked {
 public:
  explicit StoreUnlocked(Call& call) RELEASE(store().mu) NO_THREAD_SAFETY_ANALYSIS
      : lock_(*call.storeLock) {
    lock_.unlock();
  }
  ~StoreUnlocked() RELEASE() NO_THREAD_SAFETY_ANALYSIS { lock_.lock(); }
  StoreUnlocked(const StoreUnlocked&) = delete;
  StoreUnlocked& operator=(const StoreUnlocked&) = delete;

 private:
  MutexLock& lock_;
};

// The longest request body a route takes unless it says otherwise; handlers apply their own,
// smaller limits with their own messages, the server refuses anything longer unread (413).
inline constexpr size_t kDefaultBodyLimit = 2 << 20;

// What an agent computer's offline layer (desktop/offline.cpp) does with a route's calls. A
// route that says nothing is only ever sent to the server, so without a connection it is
// refused with the offline message instead of being answered from a copy that lacks it.
enum class Offline {
  refuse,
  copy,        // the server's reply, kept; the kept one while the server is out of reach
  login,       // needs the server; a success keeps the profile for starting without one
  revision,    // the copy's revision while the server is out of reach
  clientList,  // the server's list with the queued items over it, else the copy
  queue,       // a new client or a change, queued while the server is out of reach
};

struct Route {
  std::string method;   // "" matches every method; "GET" also answers HEAD
  std::string pattern;  // "/api/clients/{id}", "/img/" (subtree), "/{$}" (exactly "/")
  Access access = Access::open;
  Handler handler = nullptr;
  size_t maxBody = kDefaultBodyLimit;
  Offline offline = Offline::refuse;
};

struct Router {
  std::vector<Route> routes;
};

void addRoute(Router& r, Route route);

// The result of matching a request against the table.
struct Match {
  const Route* route = nullptr;  // null: no route for this method
  bool pathKnown = false;        // some route has this path with another method (405)
  std::string allow;             // those methods, for the Allow header
  std::map<std::string, std::string, std::less<>> params;
};
Match matchRoute(const Router& r, std::string_view method, std::string_view path);

// Runs the matching route (with the sign-in checks of its access), or answers the router's
// plain 404 "404 page not found" or 405.
void serveRoute(const Router& r, const Request& req, Response& res);

// The plain-text 404 of the router.
void notFound(Response& res);

}  // namespace kr
