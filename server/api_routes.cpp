/*
 * Binds the CRM's HTTP methods and paths to their handlers and builds the two routers that serve
 * them. One table holds the access level, body limit and offline behaviour of each API route, and
 * both routers are filled from it, so a row added there appears in both. The public router then
 * gets the pages and the external routes on top. Each router is built on first use and handed out
 * as const, so routes cannot be added through the returned reference.
 */
#include "server/api_routes.h"

#include "core/journal.h"
#include "office/tour_ops.h"
#include "server/account_api.h"
#include "server/att_api.h"
#include "server/broadcast_api.h"
#include "server/clients_api.h"
#include "server/duplicates_api.h"
#include "server/export_api.h"
#include "server/ext_api.h"
#include "server/files_api.h"
#include "server/import_api.h"
#include "server/groups_api.h"
#include "server/journal_api.h"
#include "server/leads_api.h"
#include "server/pages.h"
#include "server/staff_api.h"
#include "server/subs_api.h"
#include "server/tour_ops_api.h"

namespace kr {

// Adds to the router it is given and keeps nothing itself, which lets both builders below call it
// on routers of their own.
void addCrmRoutes(Router& r) {
  // Columns are positional: a row that names an Offline mode must also spell out the body limit
  // before it, even when that is the default. Access belongs to the method and path together, so
  // reading /api/operators needs a user but writing it needs a head. Changing a row's access can
  // also mean changing its handler: handleLogin, on an open route, takes store().mu itself, while
  // handleMe, on a user route, expects the lock to be held and call.user to be set.
  const Route rows[] = {
      {"GET", "/api/status", Access::open, handleStatus, kDefaultBodyLimit, Offline::copy},
      {"GET", "/api/users-public", Access::open, handleUsersPublic},
      {"POST", "/api/setup-admin", Access::open, handleSetupAdmin},
      {"POST", "/api/login", Access::open, handleLogin, kDefaultBodyLimit, Offline::login},
      {"POST", "/api/logout", Access::open, handleLogout},
      {"GET", "/api/me", Access::user, handleMe, kDefaultBodyLimit, Offline::copy},
      {"POST", "/api/me/avatar", Access::user, handleMyAvatar},
      {"POST", "/api/me/password", Access::user, handleMyPassword},
      {"GET", "/api/rev", Access::user, handleRev, kDefaultBodyLimit, Offline::revision},
      {"GET", "/api/clients", Access::user, handleClients, kDefaultBodyLimit, Offline::clientList},
      {"PUT", "/api/settings", Access::head, handleSettings},
      {"POST", "/api/clients", Access::user, handleAddClient, kDefaultBodyLimit, Offline::queue},
      {"PUT", "/api/clients/{id}", Access::user, handleSaveClient, kDefaultBodyLimit,
       Offline::queue},
      {"DELETE", "/api/clients/{id}", Access::user, handleDeleteClient},
      {"GET", "/api/duplicates", Access::head, handleDuplicates},
      {"POST", "/api/clients/merge", Access::head, handleMergeClients},
      {"POST", "/api/import", Access::head, handleImport, kImportBodyLimit},
      {"POST", "/api/import/sheet", Access::head, handleImportSheet, kSheetBodyLimit},
      {"POST", "/api/export/xlsx", Access::user, handleExportXlsx, kExportBodyLimit},
      {"GET", "/api/users", Access::head, handleUsers},
      {"POST", "/api/users", Access::head, handleAddUser},
      {"PUT", "/api/users/{id}", Access::head, handleResetPassword},
      {"POST", "/api/users/{id}/tglink", Access::head, handleTgLink},
      {"POST", "/api/users/{id}/tgtest", Access::head, handleTgTest},
      {"DELETE", "/api/users/{id}/tg", Access::head, handleTgUnlink},
      {"POST", "/api/tg-login", Access::open, handleTgLogin},
      {"POST", "/api/users/{id}/salary", Access::head, handleSalary},
      {"POST", "/api/users/{id}/avatar", Access::head, handleUserAvatar},
      {"DELETE", "/api/users/{id}", Access::head, handleDeleteUser},
      {"GET", "/api/log", Access::user, handleLog},
      {"POST", "/api/files", Access::user, handleFileUpload, kAttachmentBodyLimit},
      {"GET", "/api/files/{id}", Access::user, handleFileGet},
      {"DELETE", "/api/files/{id}", Access::user, handleFileDelete},
      {"GET", "/api/biz", Access::user, handleBizGet},
      {"PUT", "/api/biz", Access::head, handleBizPut},
      {"GET", "/api/feedback", Access::user, handleFeedbackGet},
      {"POST", "/api/feedback", Access::open, handleFeedbackPost},
      {"GET", "/api/att/me", Access::user, handleAttMe},
      {"POST", "/api/att/in", Access::user, handleAttIn},
      {"POST", "/api/att/out", Access::user, handleAttOut},
      {"GET", "/api/att", Access::head, handleAttMonth},
      {"POST", "/api/att/fine", Access::head, handleAttFine},
      {"PUT", "/api/att/settings", Access::head, handleAttSettings},
      {"GET", "/api/groups", Access::user, handleGroups, kDefaultBodyLimit, Offline::copy},
      {"POST", "/api/groups", Access::user, handleAddGroup},
      {"PUT", "/api/groups/{id}", Access::user, handleSaveGroup},
      {"DELETE", "/api/groups/{id}", Access::user, handleDeleteGroup},
      {"GET", "/api/operators", Access::user, handleOperators},
      {"PUT", "/api/operators", Access::head, handleSaveOperators},
      {"GET", "/api/cloud/bot", Access::head, handleCloudBotGet},
      {"PUT", "/api/cloud/bot", Access::head, handleCloudBotPut},
      {"GET", "/api/tg/info", Access::user, handleTgInfo},
      {"POST", "/api/clients/{id}/tglink", Access::user, handleClientTgLink},
      {"POST", "/api/broadcast/preview", Access::head, handleBcastPreview},
      {"POST", "/api/broadcast", Access::head, handleBcastStart},
      {"GET", "/api/broadcast/{id}", Access::head, handleBcastGet},
      {"GET", "/api/broadcasts", Access::head, handleBcastList},
  };
  // The table is a local array that ends with this call, so a router must not keep pointers to its
  // rows.
  for (const Route& row : rows) addRoute(r, row);
}

// The static is initialised once, on the first call, even if several threads arrive together;
// later calls return the same router.
const Router& crmRouter() {
  static const Router router = [] {
    Router r;
    addCrmRoutes(r);
    return r;
  }();
  return router;
}

// A separate object from crmRouter(), not a wrapper around it: the CRM routes are registered a
// second time here. The handlers are the same functions, so both routers work on the same store.
const Router& publicHandler() {
  static const Router router = [] {
    Router r;
    addCrmRoutes(r);
    addPageRoutes(r);
    registerExt(r);
    return r;
  }();
  return router;
}

}  // namespace kr
