#include "core/config.h"

#include <nlohmann/json.hpp>

#include <thread>

#include "core/datadir.h"
#include "core/files.h"
#include "core/json_parse.h"
#include "core/notices.h"
#include "core/text.h"

namespace kr {

std::mutex settingsMu;
Config config;
std::atomic<bool> cloudMode{false};

namespace {
std::mutex publicMu;    // guards publicURL
std::string publicURL;  // "https://…" while a tunnel or the cloud server publishes the CRM
}  // namespace

std::string encodeConfig(const Config& c) {
  nlohmann::ordered_json j;
  j["mode"] = c.Mode;
  j["server"] = c.Server;
  if (!c.TgToken.empty()) j["tgToken"] = c.TgToken;
  if (c.Tunnel) j["tunnel"] = true;
  if (!c.CfToken.empty()) j["cfToken"] = c.CfToken;
  if (!c.CfDomain.empty()) j["cfDomain"] = c.CfDomain;
  return j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

Config decodeConfig(std::string_view text) {
  Config c;
  auto j = parseJSON(text);
  if (j.is_discarded() || !j.is_object()) return c;
  auto str = [&](const char* key, std::string* field) {
    auto it = j.find(key);
    if (it != j.end() && it->is_string()) *field = it->get<std::string>();
  };
  str("mode", &c.Mode);
  str("server", &c.Server);
  str("tgToken", &c.TgToken);
  str("cfToken", &c.CfToken);
  str("cfDomain", &c.CfDomain);
  auto t = j.find("tunnel");
  if (t != j.end() && t->is_boolean()) c.Tunnel = t->get<bool>();
  return c;
}

void loadConfig() {
  std::string text;
  if (readFile(dataPath(kSettingsFile), &text)) config = decodeConfig(text);
}

void saveConfig() {
  writeAtomic(dataPath(kSettingsFile), encodeConfig(config), 0600);
}

bool applyEdition(Config* c, std::string_view edition) {
  if (c->Mode != kModeServer || edition != "client") return false;
  *c = Config{};
  return true;
}

std::string getPublicURL() {
  std::lock_guard<std::mutex> lock(publicMu);
  return publicURL;
}

void setPublicURL(const std::string& url) {
  {
    std::lock_guard<std::mutex> lock(publicMu);
    if (publicURL == url) return;
    publicURL = url;
  }
  noticePublicURL();
}

}  // namespace kr
