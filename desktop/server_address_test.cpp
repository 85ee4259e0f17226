/*
 * Runs typed addresses through normalizeServer and calls splitAddress, the helper it uses to tell
 * a host with a port from one without, directly. Both work on text alone, so no server or network
 * is needed. An empty expected address means the input is refused.
 */
#include "desktop/server_address.h"

#include <gtest/gtest.h>

namespace kr {
namespace {

TEST(normalizeServer, DesignedExamplesAndEdges) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"192.168.1.20", "192.168.1.20:47816"},
      {"http://192.168.1.20/", "192.168.1.20:47816"},
      {"  192.168.1.20 \t", "192.168.1.20:47816"},
      {"192.168.1.20:9000", "192.168.1.20:9000"},
      {"http://192.168.1.20:9000/api?x=1", "192.168.1.20:9000"},
      {"office-pc", "office-pc:47816"},
      {"office-pc:8080", "office-pc:8080"},
      {"localhost", "localhost:47816"},
      {"localhost:5000", "localhost:5000"},
      {"crm.example.com/some/path", "https://crm.example.com"},
      {"http://crm.example.com", "https://crm.example.com"},
      {"crm.example.com:8443", "https://crm.example.com:8443"},
      {"crm.example.com?x#y", "https://crm.example.com"},
      {"https://crm.example.com:8443/path?q=1#f", "https://crm.example.com:8443"},
      {"https://crm.example.com/", "https://crm.example.com"},
      {"https://user@crm.example.com/x", "https://crm.example.com"},
      {"https://10.0.0.5", "https://10.0.0.5"},
      {"fe80::1", "[fe80::1]:47816"},
      {"[fe80::1]", "[fe80::1]:47816"},
      {"[fe80::fe80::1]:90001]:9000", ""},  // used to be wrapped in one more pair each time
      {"[[fe80::1]]", ""},
      {"pc]", ""},
      {"[crm.example.com]:80", ""},
      {"[10.0.0.5]", ""},
      {"pc::1", ""},
      {"[::[", ""},
      {":80", ""},
      {"https://\u00a0crm.example.com", ""},
      {"https://#x", ""},
      {"office-pc\u00a0/x", "office-pc:47816"},
      // What a typed "https://" address may not hold, the same address without it may not either.
      {"crm example.com", ""},
      {"crm.example.com:abc", ""},
      {"office\x01pc", ""},
      {"[fe80::1]:9000", "[fe80::1]:9000"},
      {"", ""},
      {"   ", ""},
      {"/", ""},
      {"https://bad host", ""},
      {"https://host:port", ""},
      {"http:///path", ""},
  };
  // EXPECT lets the loop continue past a wrong row, so one run reports every mismatch.
  for (const Case& c : cases) EXPECT_EQ(normalizeServer(c.in), c.out) << "input: " << c.in;
}

TEST(splitAddress, SplitsAtThePortColonOnly) {
  std::string host, port;
  // ASSERT, because host and port are written only on success. The bracket closes at index 4, so
  // the port starts at index 6.
  ASSERT_TRUE(splitAddress("[::1]:80", &host, &port));
  EXPECT_EQ(host, "::1");
  EXPECT_EQ(port, "80");
  // The colon alone decides: an empty port still counts as a split.
  ASSERT_TRUE(splitAddress("pc:", &host, &port));
  EXPECT_EQ(host, "pc");
  EXPECT_EQ(port, "");
  EXPECT_FALSE(splitAddress("pc", &host, &port));
  // Cutting at the last colon leaves "fe80:" as the host, and the colon still in it makes the
  // split fail.
  EXPECT_FALSE(splitAddress("fe80::1", &host, &port));
  // normalizeServer needs this false to reach its bracketed case, which appends the default port.
  EXPECT_FALSE(splitAddress("[fe80::1]", &host, &port));
}

}  // namespace
}  // namespace kr
