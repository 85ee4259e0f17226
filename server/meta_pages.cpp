// Finding the Facebook pages a user token can manage, and explaining to the head why none was
// found: which account the token belongs to, which permissions are missing, whether the
// business has pages this account cannot fully use.
#include "core/json_fields.h"
#include "leads/meta.h"

#include <set>

#include <fmt/format.h>

namespace kr {
namespace {

// Names are compared exactly with those Meta reports as granted, and the missing ones are shown to
// the head in this order.
constexpr const char* kNeededPermissions[] = {
    "pages_show_list",       "leads_retrieval",       "pages_manage_ads",
    "pages_read_engagement", "pages_manage_metadata", "business_management",
};

// Collects pages from several listings, keeping the order in which they were first seen. A page
// without a token is not recorded as taken, so a later listing that does carry its token can still
// add it.
struct PageList {
  std::vector<FbPage> pages;
  std::set<std::string> taken;

  void add(const FbPage& p) {
    if (p.accessToken.empty() || taken.count(p.id)) return;
    taken.insert(p.id);
    pages.push_back(p);
  }
};

// Builds the explanation shown when no page was found. It asks Meta for the account's name and
// permissions, then adds a sentence for each cause that applies, followed by a general checklist.
std::string diagnose(const std::string& token, int withoutToken, bool bothFailed,
                     const std::string& accountsErr) {
  json me, perms;
  graphGet("/me", {{"fields", "name"}, {"access_token", token}}, &me);
  graphGet("/me/permissions", {{"access_token", token}}, &perms);
  std::set<std::string> granted;
  // Calling find is meant for objects, so another kind of value gets end() here and is ruled out
  // again by the test below.
  auto data = perms.is_object() ? perms.find("data") : perms.end();
  if (perms.is_object() && data != perms.end() && data->is_array()) {
    for (const json& p : *data) {
      // Meta also lists declined permissions, so the status has to be checked, not just the name.
      if (textAt(p, "status") == "granted") granted.insert(textAt(p, "permission"));
    }
  }
  std::string text = "Страница Facebook не найдена. ";
  std::string name = textAt(me, "name");
  if (!name.empty()) text += "Маркер выдан аккаунту Facebook «" + name + "». ";
  std::string missing;
  for (const char* p : kNeededPermissions) {
    if (granted.count(p)) continue;
    if (!missing.empty()) missing += ", ";
    missing += p;
  }
  if (!missing.empty()) {
    text += "Не выданы разрешения: " + missing +
            ". В Graph API Explorer добавьте их в «Разрешения» и нажмите «Generate Access "
            "Token» ещё раз. ";
  }
  if (withoutToken > 0) {
    text += fmt::format(
        "В бизнес-аккаунте есть страниц: {}, но у этого аккаунта нет к ним полного доступа — в "
        "Meta Business Suite → Настройки → Страницы выдайте себе «Полный контроль». ",
        withoutToken);
  }
  text +=
      "Проверьте: 1) при создании маркера в окне «Какие страницы использовать?» отмечена "
      "страница компании; 2) вы вошли тем Facebook, который управляет страницей; 3) Instagram "
      "привязан к странице Facebook (Instagram → Настройки → Аккаунты центр / Публичная "
      "страница).";
  // The raw error is added only when both listings failed; if one worked, the token itself was
  // accepted.
  if (bothFailed) text += " Ответ Meta: " + accountsErr;
  return text;
}

}  // namespace

// Gathers pages from the account's own list and from each of its businesses, and returns those
// with an access token. The diagnostic is written only when the result is empty. With two
// businesses this makes up to six requests: one for accounts, one for businesses and two per
// business.
std::vector<FbPage> findPages(const std::string& token, std::string* diagnostic) {
  PageList list;
  json accounts;
  std::string accountsErr = graphGet(
      "/me/accounts",
      {{"fields", "id,name,access_token"}, {"limit", "100"}, {"access_token", token}}, &accounts);
  if (accountsErr.empty()) {
    for (const FbPage& p : pagesOf(accounts)) list.add(p);
  }
  json businesses;
  std::string businessErr =
      graphGet("/me/businesses", {{"fields", "id,name"}, {"limit", "50"}, {"access_token", token}},
               &businesses);
  int withoutToken = 0;
  if (businessErr.empty()) {
    // A business is read with the same parser as a page, of which only the id is used here.
    for (const FbPage& business : pagesOf(businesses)) {
      for (const char* edge : {"owned_pages", "client_pages"}) {
        json pages;
        std::string err = graphGet(
            "/" + business.id + "/" + edge,
            {{"fields", "id,name,access_token"}, {"limit", "100"}, {"access_token", token}},
            &pages);
        if (!err.empty()) continue;  // an edge this account may not read
        for (const FbPage& p : pagesOf(pages)) {
          // Counts entries that are listed but come without a token. The number matters only when
          // no usable page is found, where it points to missing full access.
          if (p.accessToken.empty()) withoutToken++;
          list.add(p);
        }
      }
    }
  }
  if (list.pages.empty()) {
    *diagnostic =
        diagnose(token, withoutToken, !accountsErr.empty() && !businessErr.empty(), accountsErr);
  }
  return list.pages;
}

}  // namespace kr
