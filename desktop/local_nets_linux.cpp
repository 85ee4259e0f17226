// The computer's IPv4 networks on Linux, from the interface list.
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <cstring>

#include "desktop/discovery.h"

namespace kr {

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

}  // namespace kr
