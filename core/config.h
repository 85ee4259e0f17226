// The desktop program's local settings, the build edition, the version, the cloud flag
// and the public address.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <string_view>

namespace kr {

inline constexpr const char* kVersion = "9.3";
inline constexpr const char* kSettingsFile = "Лавента - настройки.json";

// "client" or "office"; defined once per executable.
extern const char kEdition[];

// Mode vocabulary: "" (not set up), "server" (main computer), "agent" (agent computer).
inline constexpr std::string_view kModeServer = "server";
inline constexpr std::string_view kModeAgent = "agent";

struct Config {
  std::string Mode;
  std::string Server;
  std::string TgToken;
  bool Tunnel = false;
  std::string CfToken;
  std::string CfDomain;
};

// Guards `config` once concurrent tasks run; start-up reads it before they exist.
extern std::mutex settingsMu;
extern Config config;

// The settings file's exact form: two-space indent, no newline at the end,
// `tgToken`, `tunnel`, `cfToken` and `cfDomain` left out when empty.
std::string encodeConfig(const Config& c);
// Keys that are missing or of another type leave their fields empty; invalid JSON decodes nothing.
Config decodeConfig(std::string_view text);

// Reads the settings file of the data directory into `config`.
void loadConfig();
// Writes `config` through a temporary file with owner-only permissions (it holds tokens).
// Requires: settingsMu held, or start-up before other tasks.
void saveConfig();

// In edition "client" a computer cannot be the main computer: a stored mode "server"
// empties the whole record in memory. True when it did.
bool applyEdition(Config* c, std::string_view edition);

// True when this process runs as the cloud server; set once by the cloud start.
extern std::atomic<bool> cloudMode;

std::string getPublicURL();
// A change while a bot is connected refreshes the bot's menu buttons in a task of its own.
void setPublicURL(const std::string& url);

}  // namespace kr
