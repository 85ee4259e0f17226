// Choosing this computer's role: set-up (main computer, agent, not set up) and the cloud
// sign-up that ends as an agent of the new cloud CRM.
#include <cstdlib>
#include <mutex>

#include "core/config.h"
#include "core/http_client.h"
#include "core/json_parse.h"
#include "core/log.h"
#include "core/settings.h"
#include "desktop/agent_proxy.h"
#include "desktop/chores.h"
#include "desktop/local_api.h"
#include "desktop/main_server.h"
#include "desktop/platform.h"
#include "desktop/server_address.h"
#include "office/decode.h"
#include "server/body.h"

namespace kr {
namespace {

constexpr size_t kRegisterBodyMax = 16384;
constexpr size_t kRegisterReplyMax = 65536;

// `config` as the page gets it: the two tokens never leave the settings file.
ojson publicConfig() REQUIRES(runConfig().mu) {
  ojson out;
  out["mode"] = runConfig().config.mode;
  out["server"] = runConfig().config.server;
  if (runConfig().config.tunnel) out["tunnel"] = true;
  if (!runConfig().config.cfDomain.empty()) out["cfDomain"] = runConfig().config.cfDomain;
  return out;
}

// Leaving the main computer's role: no server, no start with the session.
void leaveServerMode() REQUIRES(runConfig().mu) {
  if (runConfig().config.mode != kModeServer) return;
  stopServer();
  setAutostart(false, false);
}

std::string registrationBase() {
  return settings().saasBase;
}

}  // namespace

void handleSetup(Call& call) {
  json body = parseBody(call.req, 1 << 20);
  Config want;
  if (body.is_discarded() || !body.is_object() || !readText(body, "mode", &want.mode) ||
      !readText(body, "server", &want.server)) {
    return jsonError(call.res, 400, "bad");
  }
  // Held for the whole change, server start and stop included, so two set-ups never overlap.
  MutexLock lock(runConfig().mu);
  if (want.mode == kModeServer && std::string_view(kEdition) == "client") {
    return jsonError(call.res, 400, "В этой версии программа подключается к вашей CRM в облаке");
  }
  if (want.mode.empty()) {
    leaveServerMode();
    runConfig().config = Config{};
  } else if (want.mode == kModeAgent) {
    std::string server = normalizeServer(want.server);
    if (server.empty()) return jsonError(call.res, 400, "Укажите адрес сервера");
    leaveServerMode();
    // The bot token and the tunnel settings belong to a main computer and are forgotten.
    runConfig().config = Config{};
    runConfig().config.mode = kModeAgent;
    runConfig().config.server = server;
  } else if (want.mode == kModeServer) {
    runConfig().config.mode = kModeServer;
    runConfig().config.server.clear();
    startServer();
    setAutostart(true, false);
    runLater(ensureFirewall);  // waits for the user's answer on Windows
  } else {
    return jsonError(call.res, 400, "bad");
  }
  logIfFailed(saveConfig(), "Настройки не записаны");
  applyProxy();
  writeJSON(call.res, publicConfig());
}

void handleRegister(Call& call) {
  HttpRequest req;
  req.method = "POST";
  req.url = registrationBase() + "/reg";
  req.body = call.req.body.substr(0, kRegisterBodyMax);
  req.headers.emplace_back("Content-Type", "application/json");
  if (!settings().saasHost.empty()) req.headers.emplace_back("Host", settings().saasHost);
  req.timeoutSec = 60;
  req.maxBodyBytes = kRegisterReplyMax;
  HttpReply reply = httpDo(req);
  if (!reply.error.empty()) {
    return jsonError(call.res, 502,
                     "Нет связи с сервером регистрации. Проверьте интернет и попробуйте ещё раз");
  }
  bool ok = false;
  std::string url, error;
  json j = parseJSON(reply.body);
  if (j.is_object()) {
    const json* v = field(j, "ok");
    ok = v && v->is_boolean() && v->get<bool>();
    readText(j, "url", &url);
    readText(j, "error", &error);
  }
  if (reply.status != 200 || !ok || url.empty()) {
    return jsonError(call.res, 400,
                     error.empty() ? "Не удалось зарегистрироваться. Попробуйте позже" : error);
  }
  {
    MutexLock lock(runConfig().mu);
    if (runConfig().config.mode == kModeServer) {
      return jsonError(
          call.res, 400,
          "Этот компьютер работает как главный — регистрация доступна в версии для агентств");
    }
    runConfig().config = Config{};
    runConfig().config.mode = kModeAgent;
    runConfig().config.server = normalizeServer(url);
    logIfFailed(saveConfig(), "Настройки не записаны");
    applyProxy();
  }
  call.res.status = 200;
  call.res.setContent(reply.body, "application/json; charset=utf-8");
}

}  // namespace kr
