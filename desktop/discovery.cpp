// Office-network discovery over UDP port 47817: the main computer's answering task and the
// agent's search, with the computer's IPv4 networks they both rely on.
#include "desktop/discovery.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <thread>

#include "core/config.h"
#include "desktop/platform.h"

namespace kr {
namespace {

// The answering task's socket, its stop signal and the task itself. startServer and stopServer,
// the only callers, run under the settings lock.
int answerSock GUARDED_BY(runConfig().mu) = -1;
int answerStop GUARDED_BY(runConfig().mu) = -1;
std::thread answering GUARDED_BY(runConfig().mu);

std::string dotted(uint32_t addrNet) {
  char buf[INET_ADDRSTRLEN] = {};
  in_addr a{};
  a.s_addr = addrNet;
  inet_ntop(AF_INET, &a, buf, sizeof buf);
  return buf;
}

sockaddr_in ipv4(uint32_t addrNet, int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = addrNet;
  a.sin_port = htons(static_cast<uint16_t>(port));
  return a;
}

// Reads datagrams until the stop signal; answers each exact query to its sender.
void answerDiscovery(int sock, int stop) {
  const std::string answer = discoveryAnswer(hostName());
  pollfd fds[2] = {{sock, POLLIN, 0}, {stop, POLLIN, 0}};
  for (;;) {
    fds[0].revents = fds[1].revents = 0;
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents) return;
    char buf[64];
    sockaddr_in from{};
    socklen_t len = sizeof from;
    ssize_t n = ::recvfrom(sock, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
    if (n < 0) continue;
    if (!isDiscoveryQuery(std::string_view(buf, static_cast<size_t>(n)))) continue;
    ::sendto(sock, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&from), len);
  }
}

}  // namespace

bool isDiscoveryQuery(std::string_view datagram) {
  return datagram == kDiscoveryQuery;
}

std::string discoveryAnswer(const std::string& hostname) {
  return std::string(kDiscoveryAnswer) + "47816|" + hostname;
}

void startDiscovery() {
  if (answerSock >= 0) return;
  int sock = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (sock < 0) return;
  sockaddr_in any = ipv4(htonl(INADDR_ANY), kDiscoveryPort);
  if (::bind(sock, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0) {
    ::close(sock);  // port in use: no answers; agents can still type the address
    return;
  }
  int stop = ::eventfd(0, EFD_CLOEXEC);
  if (stop < 0) {
    ::close(sock);
    return;
  }
  answerSock = sock;
  answerStop = stop;
  answering = std::thread(answerDiscovery, sock, stop);
}

void stopDiscovery() {
  if (answerSock < 0) return;
  uint64_t one = 1;
  // A socket closed under a blocked read would not wake it; the event does.
  ssize_t sent = ::write(answerStop, &one, sizeof one);
  (void)sent;  // an eventfd counter this small cannot overflow
  if (answering.joinable()) answering.join();
  ::close(answerSock);
  ::close(answerStop);
  answerSock = answerStop = -1;
}

std::vector<LocalNet> localNets() {
  std::vector<LocalNet> out;
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return out;
  for (ifaddrs* i = list; i; i = i->ifa_next) {
    if (!i->ifa_addr || !i->ifa_netmask) continue;
    if (!(i->ifa_flags & IFF_UP) || (i->ifa_flags & IFF_LOOPBACK)) continue;
    if (i->ifa_addr->sa_family == AF_INET) {
      out.push_back({reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr,
                     reinterpret_cast<sockaddr_in*>(i->ifa_netmask)->sin_addr.s_addr});
    } else if (i->ifa_addr->sa_family == AF_INET6) {
      // An IPv4 address in its 16-byte form: the last 4 bytes of address and mask.
      const in6_addr& a = reinterpret_cast<sockaddr_in6*>(i->ifa_addr)->sin6_addr;
      if (!IN6_IS_ADDR_V4MAPPED(&a)) continue;
      const in6_addr& m = reinterpret_cast<sockaddr_in6*>(i->ifa_netmask)->sin6_addr;
      LocalNet n;
      std::memcpy(&n.addr, a.s6_addr + 12, 4);
      std::memcpy(&n.mask, m.s6_addr + 12, 4);
      out.push_back(n);
    }
  }
  ::freeifaddrs(list);
  return out;
}

std::vector<std::string> addressTexts(const std::vector<LocalNet>& nets) {
  std::vector<std::string> out;
  for (const LocalNet& n : nets) {
    if ((ntohl(n.addr) >> 16) == 0xA9FE) continue;  // 169.254.0.0/16
    out.push_back(dotted(n.addr));
  }
  return out;
}

std::vector<std::string> localIPs() {
  return addressTexts(localNets());
}

std::vector<std::string> broadcastTargets(const std::vector<LocalNet>& nets) {
  std::vector<std::string> out{"255.255.255.255"};
  for (const LocalNet& n : nets) {
    std::string b = dotted(n.addr | ~n.mask);
    if (std::find(out.begin(), out.end(), b) == out.end()) out.push_back(b);
  }
  return out;
}

std::optional<Found> parseDiscoveryAnswer(std::string_view datagram, const std::string& senderIP) {
  if (!datagram.starts_with(kDiscoveryAnswer)) return std::nullopt;
  std::string_view rest = datagram.substr(kDiscoveryAnswer.size());
  size_t bar = rest.find('|');
  std::string_view port = rest.substr(0, bar);
  std::string_view host = bar == std::string_view::npos ? "" : rest.substr(bar + 1);
  std::string ip = senderIP.find(':') == std::string::npos ? senderIP : "[" + senderIP + "]";
  return Found{ip + ":" + std::string(port), std::string(host)};
}

std::vector<Found> discover() {
  int sock = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (sock < 0) return {};
  int yes = 1;
  ::setsockopt(sock, SOL_SOCKET, SO_BROADCAST, &yes, sizeof yes);
  sockaddr_in any = ipv4(htonl(INADDR_ANY), 0);
  if (::bind(sock, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0) {
    ::close(sock);
    return {};
  }
  for (const std::string& target : broadcastTargets(localNets())) {
    in_addr a{};
    inet_pton(AF_INET, target.c_str(), &a);
    sockaddr_in to = ipv4(a.s_addr, kDiscoveryPort);
    // Send errors (a network without a route) are ignored: other targets may still answer.
    ::sendto(sock, kDiscoveryQuery.data(), kDiscoveryQuery.size(), 0,
             reinterpret_cast<sockaddr*>(&to), sizeof to);
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
  std::map<std::string, Found> found;  // by server text: a repeated answer counts once
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{sock, POLLIN, 0};
    int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char buf[256];
    sockaddr_in from{};
    socklen_t len = sizeof from;
    ssize_t n = ::recvfrom(sock, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
    if (n < 0) break;
    auto f = parseDiscoveryAnswer(std::string_view(buf, static_cast<size_t>(n)),
                                  dotted(from.sin_addr.s_addr));
    if (f) found[f->server] = *f;
  }
  ::close(sock);
  std::vector<Found> out;
  for (auto& [server, f] : found) out.push_back(std::move(f));
  return out;
}

}  // namespace kr
