// Office-network discovery: the main computer answers a UDP broadcast query on port 47817,
// agents' launchers send the query to every local network and list who answered.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/config.h"

namespace kr {

inline constexpr int kDiscoveryPort = 47817;
inline constexpr std::string_view kDiscoveryQuery = "KALMORIN-CRM?";
inline constexpr std::string_view kDiscoveryAnswer = "KALMORIN-CRM!";

// One discovered main computer.
struct Found {
  std::string server;    // "address:port" from the answer
  std::string hostname;  // may be empty
};

// An IPv4 address of this computer with its mask, both in network byte order.
struct LocalNet {
  uint32_t addr = 0;
  uint32_t mask = 0;
};

// Opens the answering socket and runs `answerDiscovery` in a task of its own; when the port
// is taken, discovery stays silent. Called by startServer.
void startDiscovery() REQUIRES(runConfig().mu);
// Closes the answering socket; returns when the task has ended. Called by stopServer.
void stopDiscovery() REQUIRES(runConfig().mu);

// Sends the query to every local network and returns the answers of the next 1.5 seconds,
// one per answering address, sorted by `Server`.
std::vector<Found> discover();

// Up, non-loopback interfaces' IPv4 addresses with their masks, in the system's order.
std::vector<LocalNet> localNets();
// The dotted addresses of `localNets`, without link-local ones (169.254.0.0/16).
std::vector<std::string> localIPs();

// The rules behind them, for any list of networks or datagram.
bool isDiscoveryQuery(std::string_view datagram);
std::string discoveryAnswer(const std::string& hostname);
// "255.255.255.255" and every network's directed broadcast address, each once.
std::vector<std::string> broadcastTargets(const std::vector<LocalNet>& nets);
std::vector<std::string> addressTexts(const std::vector<LocalNet>& nets);
// The `Found` of an answer from `senderIP`, or nothing when the datagram is not an answer.
std::optional<Found> parseDiscoveryAnswer(std::string_view datagram, const std::string& senderIP);

}  // namespace kr
