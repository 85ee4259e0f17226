/*
 * Turns the settings record into JSON and back through one field table, and gives access to the
 * current run's record and public address. Loading replaces the record under its mutex, while
 * saving expects the caller to hold that mutex already. The public address has a separate mutex,
 * so reading it does not wait for a save in progress.
 */
#include "core/config.h"

#include <charconv>
#include <thread>

#include "core/datadir.h"
#include "core/files.h"
#include "core/in_use.h"
#include "core/json_parse.h"
#include "core/notices.h"
#include "core/record_codec.h"
#include "core/text.h"

namespace kr {

RunConfig& runConfig() {
  return InUse<RunConfig>::current();
}

std::string RunConfig::publicURL() const {
  MutexLock lock(publicMu_);
  return publicURL_;
}

bool RunConfig::setPublicURL(const std::string& url) {
  MutexLock lock(publicMu_);
  if (publicURL_ == url) return false;
  publicURL_ = url;
  return true;
}

namespace {

// A value of another type leaves its field empty: an older or hand-edited file still starts.
constexpr Omit kOmit = Omit::whenEmpty;
const Field<Config> kConfigFields[] = {
    {"mode", &Config::mode},
    {"server", &Config::server},
    {"tgToken", &Config::tgToken, kOmit},
    {"tunnel", &Config::tunnel, kOmit},
    {"cfToken", &Config::cfToken, kOmit},
    {"cfDomain", &Config::cfDomain, kOmit},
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
  // A file that cannot be read leaves the record as it was. The read comes before the lock, so the
  // mutex is not held during disk access.
  if (!readFile(dataPath(kSettingsFile), &text)) return;
  MutexLock lock(runConfig().mu);
  runConfig().config = decodeConfig(text);
}

Status saveConfig() {
  return writeAtomic(dataPath(kSettingsFile), encodeConfig(runConfig().config), 0600);
}

bool applyEdition(Config* c, std::string_view edition) {
  if (c->mode != kModeServer || edition != "client") return false;
  *c = Config{};
  return true;
}

std::string getPublicURL() {
  return runConfig().publicURL();
}

void setPublicURL(const std::string& url) {
  // The notice goes out after publicMu_ is released, and setting the same address again sends
  // none.
  if (runConfig().setPublicURL(url)) noticePublicURL();
}

}  // namespace kr
