// Reading what the lead pollers and the lead endpoint wrote: the clients file and the state files.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "tests/test_util.h"

namespace kr::test {

inline constexpr const char* kClientsFileName = "Лавента - данные.json";

// The file as JSON; null when it is missing or does not decode.
inline nlohmann::json readJSONFile(const std::string& path) {
  if (!exists(path)) return nullptr;
  return nlohmann::json::parse(readAll(path), nullptr, false);
}

// The clients file of a data folder; an empty list while there is none.
inline nlohmann::json clientsIn(const std::string& folder) {
  nlohmann::json list = readJSONFile(folder + "/" + kClientsFileName);
  return list.is_array() ? list : nlohmann::json::array();
}

// Waits until the clients file holds at least n clients; the list then (or as it is at the end).
inline nlohmann::json waitForClients(const std::string& folder, size_t n, double seconds = 20) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    nlohmann::json list = clientsIn(folder);
    if (list.size() >= n || std::chrono::steady_clock::now() > end) return list;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// The first client with that value under `key`; null when none.
inline nlohmann::json clientWith(const nlohmann::json& list, const std::string& key,
                                 const std::string& value) {
  for (const auto& c : list) {
    if (c.value(key, "") == value) return c;
  }
  return nullptr;
}

// Permission bits of a file.
inline unsigned fileMode(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

}  // namespace kr::test
