// Office-network discovery over UDP port 47817: the main computer's answering task and the
// agent's search. The computer's IPv4 networks they both rely on are read per system
// (local_nets_linux.cpp, local_nets_windows.cpp).
#include "desktop/discovery.h"

#include <utility>  // Boost 1.74's Asio needs it before itself under GCC 12 in C++20 mode

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <thread>

#include "core/config.h"
#include "desktop/platform.h"

namespace kr {
namespace {

namespace net = boost::asio;
using net::ip::udp;

// The answering task: its socket, the loop that reads it and the thread that runs the loop.
struct Answering {
  net::io_context io;
  udp::socket sock{io};
  std::array<char, 64> buf{};
  udp::endpoint from;
  std::string answer;
  std::thread thread;
};

// startDiscovery and stopDiscovery, the only users, run under the settings lock.
std::unique_ptr<Answering> answering GUARDED_BY(runConfig().mu);

std::string dotted(uint32_t addrNet) {
  const auto* b = reinterpret_cast<const unsigned char*>(&addrNet);
  return net::ip::address_v4({b[0], b[1], b[2], b[3]}).to_string();
}

// A datagram's sender answered with an error (Windows reports an earlier send that found no
// listener this way): the socket itself is still good.
bool passing(const boost::system::error_code& ec) {
  return ec == net::error::connection_reset || ec == net::error::connection_refused ||
         ec == net::error::message_size;
}

// Answers each exact query to its sender, until the task's loop is stopped.
void answerNext(Answering* a) {
  a->sock.async_receive_from(net::buffer(a->buf), a->from,
                             [a](const boost::system::error_code& ec, size_t n) {
                               if (ec && !passing(ec)) return;
                               if (!ec && isDiscoveryQuery(std::string_view(a->buf.data(), n))) {
                                 boost::system::error_code ignored;
                                 a->sock.send_to(net::buffer(a->answer), a->from, 0, ignored);
                               }
                               answerNext(a);
                             });
}

}  // namespace

bool isDiscoveryQuery(std::string_view datagram) {
  return datagram == kDiscoveryQuery;
}

std::string discoveryAnswer(const std::string& hostname) {
  return std::string(kDiscoveryAnswer) + "47816|" + hostname;
}

void startDiscovery() {
  if (answering) return;
  auto a = std::make_unique<Answering>();
  boost::system::error_code ec;
  a->sock.open(udp::v4(), ec);
  // Port in use: no answers; agents can still type the address.
  if (!ec) a->sock.bind(udp::endpoint(udp::v4(), kDiscoveryPort), ec);
  if (ec) return;
  a->answer = discoveryAnswer(hostName());
  answerNext(a.get());
  a->thread = std::thread([io = &a->io] { io->run(); });
  answering = std::move(a);
}

void stopDiscovery() {
  if (!answering) return;
  answering->io.stop();
  if (answering->thread.joinable()) answering->thread.join();
  answering.reset();
}

std::vector<std::string> addressTexts(const std::vector<LocalNet>& nets) {
  std::vector<std::string> out;
  for (const LocalNet& n : nets) {
    const auto* b = reinterpret_cast<const unsigned char*>(&n.addr);
    if (b[0] == 169 && b[1] == 254) continue;  // 169.254.0.0/16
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
  net::io_context io;
  udp::socket sock(io);
  boost::system::error_code ec;
  sock.open(udp::v4(), ec);
  if (ec) return {};
  sock.set_option(net::socket_base::broadcast(true), ec);
  sock.bind(udp::endpoint(udp::v4(), 0), ec);
  if (ec) return {};
  for (const std::string& target : broadcastTargets(localNets())) {
    // Send errors (a network without a route) are ignored: other targets may still answer.
    net::ip::address_v4 to = net::ip::make_address_v4(target, ec);
    if (!ec) sock.send_to(net::buffer(kDiscoveryQuery), udp::endpoint(to, kDiscoveryPort), 0, ec);
  }
  std::map<std::string, Found> found;  // by server text: a repeated answer counts once
  std::array<char, 256> buf{};
  udp::endpoint from;
  std::function<void()> next = [&] {
    sock.async_receive_from(
        net::buffer(buf), from, [&](const boost::system::error_code& err, size_t n) {
          if (err && !passing(err)) return;
          if (!err) {
            auto f =
                parseDiscoveryAnswer(std::string_view(buf.data(), n), from.address().to_string());
            if (f) found[f->server] = *f;
          }
          next();
        });
  };
  next();
  io.run_for(std::chrono::milliseconds(1500));
  std::vector<Found> out;
  for (auto& [server, f] : found) out.push_back(std::move(f));
  return out;
}

}  // namespace kr
