#include "core/config.h"

#include <charconv>
#include <thread>

#include "core/datadir.h"
#include "core/files.h"
#include "core/json_parse.h"
#include "core/notices.h"
#include "core/record_codec.h"
#include "core/text.h"

namespace kr {

std::mutex settingsMu;
Config config;
std::atomic<bool> cloudMode{false};

namespace {
std::mutex publicMu;    // guards publicURL
std::string publicURL;  // "https://…" while a tunnel or the cloud server publishes the CRM
}  // namespace

namespace {

// A value of another type leaves its field empty: an older or hand-edited file still starts.
constexpr Omit kOmit = Omit::whenEmpty;
const Field<Config> kConfigFields[] = {
    {"mode", &Config::Mode},
    {"server", &Config::Server},
    {"tgToken", &Config::TgToken, kOmit},
    {"tunnel", &Config::Tunnel, kOmit},
    {"cfToken", &Config::CfToken, kOmit},
    {"cfDomain", &Config::CfDomain, kOmit},
};

}  // namespace

std::string encodeConfig(const Config& c) {
  return encodeRecord(kConfigFields, c).dump(2, ' ', false, json::error_handler_t::replace);
}

Config decodeConfig(std::string_view text) {
  Config c;
  decodeRecord(kConfigFields, parseJSON(text), &c);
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
