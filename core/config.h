// The desktop program's local settings, the build edition, the version, the cloud flag
// and the public address.
#pragma once

#include <atomic>
#include <string>
#include <string_view>

#include "core/locking.h"
#include "core/status.h"

namespace kr {

inline constexpr const char* kVersion = "9.3";
inline constexpr const char* kSettingsFile = "Лавента - настройки.json";

// "client" or "office"; defined once per executable.
extern const char kEdition[];

// Mode vocabulary: "" (not set up), "server" (main computer), "agent" (agent computer).
inline constexpr std::string_view kModeServer = "server";
inline constexpr std::string_view kModeAgent = "agent";

struct Config {
  std::string mode;
  std::string server;
  std::string tgToken;
  bool tunnel = false;
  std::string cfToken;
  std::string cfDomain;
};

// The settings file's exact form: two-space indent, no newline at the end,
// `tgToken`, `tunnel`, `cfToken` and `cfDomain` left out when empty.
std::string encodeConfig(const Config& c);
// Keys that are missing or of another type leave their fields empty; invalid JSON decodes nothing.
Config decodeConfig(std::string_view text);

// This run of the program: the settings file's record, whether it is the cloud server, and the
// public address. The current one is runConfig().
class RunConfig {
 public:
  // Guards the record. Taken before the store lock when both are needed.
  Mutex mu;
  Config config GUARDED_BY(mu);
  // Set once by the cloud start, read everywhere without a lock.
  std::atomic<bool> cloud{false};

  std::string publicURL() const EXCLUDES(publicMu_);
  // True when the address changed.
  bool setPublicURL(const std::string& url) EXCLUDES(publicMu_);

 private:
  mutable Mutex publicMu_;
  std::string publicURL_ GUARDED_BY(publicMu_);  // "https://…" while a tunnel or the cloud
                                                 // server publishes the CRM
};

RunConfig& runConfig();

// Reads the settings file of the data directory into the record.
void loadConfig() EXCLUDES(runConfig().mu);
// Writes the record through a temporary file with owner-only permissions (it holds tokens).
Status saveConfig() REQUIRES(runConfig().mu);

// In edition "client" a computer cannot be the main computer: a stored mode "server"
// empties the whole record in memory. True when it did.
bool applyEdition(Config* c, std::string_view edition);

// True when this process runs as the cloud server.
inline bool cloudMode() {
  return runConfig().cloud.load();
}

std::string getPublicURL();
// A change while a bot is connected refreshes the bot's menu buttons in a task of its own.
void setPublicURL(const std::string& url);

}  // namespace kr
