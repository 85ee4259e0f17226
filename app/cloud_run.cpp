// The headless cloud server: `serve`, `admin NAME PASSWORD` and `backup FOLDER`.
#include "app/app.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <fmt/format.h>

#include "core/config.h"
#include "core/data_copy.h"
#include "core/datadir.h"
#include "core/files.h"
#include "core/log.h"
#include "core/password.h"
#include "core/session.h"
#include "core/settings.h"
#include "core/store.h"
#include "core/text.h"
#include "leads/meta.h"
#include "leads/site.h"
#include "office/netclock.h"
#include "server/api_routes.h"
#include "server/ext_api.h"
#include "server/http_server.h"
#include "telegram/bot.h"
#include "telegram/broadcast.h"
#include "telegram/sends.h"

namespace kr {
namespace {

// Joins the half-open range [b, e) with single spaces. An empty range gives an empty string, and
// leading empty words add no space, as the separator waits until `out` has text.
std::string joinWords(std::vector<std::string>::const_iterator b,
                      std::vector<std::string>::const_iterator e) {
  std::string out;
  for (auto it = b; it != e; ++it) {
    if (!out.empty()) out += " ";
    out += *it;
  }
  return out;
}

// Returns 1 so that a caller can hand it straight back as the exit code.
int staffNotWritten(const Status& st) {
  std::printf("Не удалось записать файл сотрудников: %s\n", st.message.c_str());
  return 1;
}

// `admin NAME… PASSWORD`, or `admin NAME…` with KR_ADMIN_PASS: creates a head or resets one.
int adminCommand(const std::vector<std::string>& args) {
  const std::string& fixedPass = settings().adminPass;
  // A single word is enough only when the settings supply the password; otherwise the last word
  // has to be it.
  bool ok = args.size() >= 2 || (args.size() == 1 && !fixedPass.empty());
  if (!ok) {
    std::printf("Использование: kalmorin-crm admin ИМЯ ПАРОЛЬ\n");
    return 2;
  }
  std::string name, pass;
  // `admin Anna Lee secret` gives the name "Anna Lee" and the password "secret". With a password
  // from the settings every word belongs to the name.
  if (fixedPass.empty()) {
    name = joinWords(args.begin(), args.end() - 1);
    pass = args.back();
  } else {
    name = joinWords(args.begin(), args.end());
    pass = fixedPass;
  }
  loadStore();
  // Held until the function returns, so the lookup, the change through the found pointer and the
  // save form one step.
  MutexLock lock(store().mu);
  // Whatever role the found user had, a reset also makes them a head.
  if (User* u = findUserByName(name)) {
    if (charCount(pass) < 4) {
      std::printf("Пароль должен быть не короче 4 символов\n");
      return 1;
    }
    setPass(u, pass);
    u->role = kRoleAdmin;
    // Sessions opened under the former password end too, before the save below.
    endSessionsOf(u->id);
    if (Status st = saveUsers(); !st.isOk()) return staffNotWritten(st);
    std::printf("Пароль руководителя обновлён: %s\n", u->name.c_str());
    return 0;
  }
  // Only creating a head takes `biz` from the settings; a reset leaves the stored one. If newUser
  // then refuses, this function returns without saving it.
  if (!settings().biz.empty()) store().staff.biz = settings().biz;
  User u;
  if (Status st = newUser(name, pass, kRoleAdmin, &u); !st.isOk()) {
    std::printf("%s\n", st.message.c_str());
    return 1;
  }
  // The list gets a copy, so `u` can still be printed below.
  store().staff.users.push_back(u);
  if (Status st = saveUsers(); !st.isOk()) return staffNotWritten(st);
  std::printf("Руководитель создан: %s\n", u.name.c_str());
  return 0;
}

// `backup FOLDER`: a copy of KR_DATA's folder that restores to a working CRM, taken while a
// server may be writing it (see copyDataFolder).
int backupCommand(const std::vector<std::string>& args) {
  const std::string& from = settings().dataDir;
  // Exactly one word is accepted, so an unquoted folder name with a space ends here with code 2,
  // while a failed copy gives 1.
  if (args.size() != 1 || from.empty()) {
    std::printf("Использование: KR_DATA=ПАПКА_ДАННЫХ kalmorin-crm backup НОВАЯ_ПАПКА_КОПИИ\n");
    return 2;
  }
  CopyCount count;
  if (Status st = copyDataFolder(from, args[0], &count); !st.isOk()) {
    std::printf("Копия не записана: %s\n", st.message.c_str());
    return 1;
  }
  std::printf("Копия записана: %s (файлов: %zu, байт: %zu)\n", args[0].c_str(), count.files,
              count.bytes);
  return 0;
}

// Ends what serve started, last first, so that the process ends with no task of its own running.
void stopServices() {
  joinBot();
  joinBcast();
  joinSite();
  joinLeads();
  stopTimeSync();
  // Leaves a notice just queued up to two seconds to go out, once the bot and mailing tasks have
  // been joined.
  stopSends(std::chrono::seconds(2));
  stopMenuChanges();
}

int serve() {
  const std::string& listen = settings().listen;
  loadStore();
  startTimeSync();
  startLeads();
  startSite();
  const std::string& url = settings().publicURL;
  setPublicURL(url);
  const Router& router = publicHandler();
  startBot(cloudBotToken());
  logLine(fmt::format("CRM Kalmorin {}: сервер запущен на {} (данные: {}, адрес: {})", kVersion,
                      listen, dataDir, url));
  HttpServer srv(router, {.readTimeoutSec = 30, .writeTimeoutSec = 90});
  std::string host;
  int port = 0;
  // bind is tried only if the address splits into host and port; either failure leads to the same
  // log line and exit code 1.
  bool bound = splitHostPort(listen, &host, &port) && srv.bind(host, port);
  if (bound) {
    srv.run();
  } else {
    logLine("listen " + listen + ": адрес занят или неверен");
  }
  // Needed after a failed bind too, because the services were started before the address was
  // tried.
  stopServices();
  return bound ? 0 : 1;
}

}  // namespace

// Reads args[0] unchecked, so `args` must not be empty; App::run calls it only with a known
// command. The command word is stripped before the rest is passed on.
int cloudRun(const std::vector<std::string>& args) {
  runConfig().cloud = true;
  // A copy only reads the data folder: it must not make one where there was none.
  if (args[0] == "backup") return backupCommand({args.begin() + 1, args.end()});
  const std::string& dir = settings().dataDir;
  if (dir.empty()) {
    setupDataDir();
  } else {
    dataDir = dir;
    // A failure here is only logged, and the command goes on.
    logIfFailed(makeFolders(dir), "Папка данных не создана");
  }
  if (args[0] == "admin") return adminCommand({args.begin() + 1, args.end()});
  return serve();
}

}  // namespace kr
