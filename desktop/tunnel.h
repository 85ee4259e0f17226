// The tunnel that publishes the main computer's CRM on a public https address: its state, the
// loop that keeps the tunnel program running, and the texts read from the program's output.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace kr {

// The address the tunnel publishes: the CRM server of this computer.
inline constexpr const char* kTunnelTarget = "http://127.0.0.1:47816";
inline constexpr const char* kTunnelPidFile = "cloudflared.pid";

// What the settings screen shows.
struct TunStatus {
  std::string state;  // "", "download", "start", "on", "error" or "retry"
  std::string url;    // the public address while "on"
  std::string error;  // the problem text of "error" and "retry"
  int percent = 0;    // download progress 0..100, kept across stops
};
TunStatus tunStatus();

// Raises the generation and runs the tunnel loop of the new generation in a task.
void startTunnel();
// Raises the generation, empties the state, kills the running program, deletes the pid file
// and (except on the cloud server) empties the public address. Does not wait for the loop, so
// it may run under the settings lock, which the loop takes.
void stopTunnel();
// stopTunnel, then waits for the loops to end. No lock held.
void joinTunnel();

// True while `gen` is the current generation.
bool tunAlive(uint64_t gen);
// Waits in steps of one second until the time has passed or the generation moved on.
void sleepAlive(uint64_t gen, int seconds);
// Sets the three texts unless the generation moved on (a loop that is ending never overwrites
// a newer one's state); true when set.
bool setTun(uint64_t gen, const std::string& state, const std::string& url,
            const std::string& error);
// Download progress of the generation's download; ignored once the generation moved on.
void setTunPercent(uint64_t gen, int percent);

// Registers the flag that stopTunnel raises to end the generation's download at once, or
// (nullptr) removes it. False, with the flag raised, when the generation has already moved on.
bool watchDownload(uint64_t gen, std::atomic<bool>* cancel);

// KR_CLOUDFLARED when set, else the program's file in the data directory.
std::string cloudflaredPath();
// True when KR_CLOUDFLARED names the program: the user's own choice, run as it is.
bool cloudflaredGiven();

// The first quick-tunnel address in a line of the program's output; "" when none.
std::string quickTunnelAddress(std::string_view line);
// "https://" and the domain entered for a named tunnel, without a scheme or a trailing "/".
std::string namedTunnelAddress(std::string_view domain);

// The tunnel loop of one generation (run by startTunnel).
void runTunnel(uint64_t gen);

}  // namespace kr
