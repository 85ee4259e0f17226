/*
 * Checks the rules of discovery on made-up networks and datagrams, so no socket is opened and the
 * machine's own interfaces do not matter. The `net` helper turns dotted texts into the networks
 * the address rules take, and one answer built by `discoveryAnswer` is read back through
 * `parseDiscoveryAnswer`, which ties the two formats together.
 */
#include "desktop/discovery.h"

#include <arpa/inet.h>

#include <gtest/gtest.h>

namespace kr {
namespace {

// inet_pton writes network byte order, the order LocalNet holds.
LocalNet net(const char* addr, const char* mask) {
  LocalNet n;
  inet_pton(AF_INET, addr, &n.addr);
  inet_pton(AF_INET, mask, &n.mask);
  return n;
}

TEST(isDiscoveryQuery, ExactlyTheThirteenBytes) {
  EXPECT_TRUE(isDiscoveryQuery("KALMORIN-CRM?"));
  EXPECT_FALSE(isDiscoveryQuery("KALMORIN-CRM?!"));
  EXPECT_FALSE(isDiscoveryQuery("KALMORIN-CRM"));
  EXPECT_FALSE(isDiscoveryQuery(" KALMORIN-CRM?"));
  // The length is passed because a bare literal would end at the zero byte and match; here 13
  // characters and the zero make 14 bytes.
  EXPECT_FALSE(isDiscoveryQuery(std::string_view("KALMORIN-CRM?\0", 14)));
}

TEST(parseDiscoveryAnswer, ServerFromSenderAndPortHostFromText) {
  auto f = parseDiscoveryAnswer(discoveryAnswer("office-main"), "192.168.1.20");
  ASSERT_TRUE(f);
  EXPECT_EQ(f->server, "192.168.1.20:47816");
  EXPECT_EQ(f->hostname, "office-main");

  f = parseDiscoveryAnswer("KALMORIN-CRM!47816|", "10.0.0.7");
  ASSERT_TRUE(f);
  EXPECT_EQ(f->server, "10.0.0.7:47816");
  EXPECT_EQ(f->hostname, "");

  f = parseDiscoveryAnswer("KALMORIN-CRM!9000", "10.0.0.7");  // no "|": all of it is the port
  ASSERT_TRUE(f);
  EXPECT_EQ(f->server, "10.0.0.7:9000");
  EXPECT_EQ(f->hostname, "");

  // Only the first "|" splits, so the host keeps the later one. A sender address with colons gets
  // brackets, which keep the port apart from it.
  f = parseDiscoveryAnswer("KALMORIN-CRM!47816|a|b", "fe80::1");
  ASSERT_TRUE(f);
  EXPECT_EQ(f->server, "[fe80::1]:47816");
  EXPECT_EQ(f->hostname, "a|b");

  // Query and answer differ only in the last character, so a query heard by a searching computer
  // must not count as an answer.
  EXPECT_FALSE(parseDiscoveryAnswer("KALMORIN-CRM?", "10.0.0.7"));
  EXPECT_FALSE(parseDiscoveryAnswer("hello", "10.0.0.7"));
}

TEST(broadcastTargets, GeneralBroadcastAndEachNetworkOnce) {
  auto targets =
      broadcastTargets({net("192.168.1.20", "255.255.255.0"), net("192.168.1.21", "255.255.255.0"),
                        net("10.1.2.3", "255.255.0.0"), net("169.254.7.9", "255.255.0.0")});
  EXPECT_EQ(targets, (std::vector<std::string>{"255.255.255.255", "192.168.1.255", "10.1.255.255",
                                               "169.254.255.255"}));
  EXPECT_EQ(broadcastTargets({}), std::vector<std::string>{"255.255.255.255"});
}

TEST(addressTexts, LeavesOutLinkLocalAddresses) {
  auto ips = addressTexts({net("169.254.7.9", "255.255.0.0"), net("192.168.1.20", "255.255.255.0"),
                           net("169.253.0.1", "255.255.0.0")});
  EXPECT_EQ(ips, (std::vector<std::string>{"192.168.1.20", "169.253.0.1"}));
}

}  // namespace
}  // namespace kr
