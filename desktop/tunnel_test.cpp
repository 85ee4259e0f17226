#include "desktop/tunnel.h"

#include <gtest/gtest.h>

namespace kr {
namespace {

TEST(quickTunnelAddress, FirstQuickAddressOfTheLine) {
  struct Case {
    const char* line;
    const char* address;
  } cases[] = {
      {"2025-05-01T10:00:01Z INF |  https://quiet-river-42.trycloudflare.com   |",
       "https://quiet-river-42.trycloudflare.com"},
      {"https://a-1.trycloudflare.com https://b-2.trycloudflare.com",
       "https://a-1.trycloudflare.com"},
      // Upper case, other domains and plain http are no quick-tunnel addresses.
      {"INF https://Quiet.trycloudflare.com", ""},
      {"INF https://quiet.example.com", ""},
      {"INF http://quiet.trycloudflare.com", ""},
      {"INF Requesting new quick Tunnel on trycloudflare.com...", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(quickTunnelAddress(c.line), c.address) << c.line;
}

TEST(namedTunnelAddress, PublishesTheBareDomainOverHttps) {
  struct Case {
    const char* domain;
    const char* address;
  } cases[] = {
      {"crm.example.uz", "https://crm.example.uz"},
      {" https://crm.example.uz/ ", "https://crm.example.uz"},
      {"http://crm.example.uz", "https://crm.example.uz"},
      // One scheme and one trailing "/" are removed, nothing more.
      {"https://http://crm.example.uz//", "https://crm.example.uz/"},
      {"crm.example.uz/app", "https://crm.example.uz/app"},
  };
  for (const Case& c : cases) EXPECT_EQ(namedTunnelAddress(c.domain), c.address) << c.domain;
}

}  // namespace
}  // namespace kr
