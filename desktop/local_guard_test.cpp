/*
 * Runs `localRequestAllowed` over a table of Host and Origin pairs for port 47815. The rows cover
 * the accepted spellings of the host, wrong names and ports, and origins other than the launcher's
 * own.
 */
#include "desktop/local_guard.h"

#include <gtest/gtest.h>

namespace kr {
namespace {

TEST(localRequestAllowed, OnlyLoopbackHostAndOwnOrigin) {
  struct Case {
    const char* host;
    const char* origin;  // null: no Origin header
    bool allowed;
  } cases[] = {
      {"127.0.0.1:47815", nullptr, true},
      {"localhost:47815", nullptr, true},
      {"LocalHost:47815", nullptr, true},
      {"127.0.0.1:47815", "http://127.0.0.1:47815", true},
      {"localhost:47815", "http://localhost:47815", true},
      // DNS rebinding: the attacker's name resolves to 127.0.0.1.
      {"evil.example:47815", nullptr, false},
      {"127.0.0.1", nullptr, false},
      {"127.0.0.1:47816", nullptr, false},
      {"127.0.0.2:47815", nullptr, false},
      {"[::1]:47815", nullptr, false},
      {"", nullptr, false},
      // Cross-site requests from pages in the user's browser.
      {"127.0.0.1:47815", "https://evil.example", false},
      {"127.0.0.1:47815", "http://127.0.0.1:47816", false},
      {"127.0.0.1:47815", "http://localhost:47815", false},
      {"127.0.0.1:47815", "null", false},
      {"127.0.0.1:47815", "", false},
  };
  for (const Case& c : cases) {
    // A null origin is passed as absent, an empty one as present with no text; so the first row is
    // allowed and the last refused.
    EXPECT_EQ(localRequestAllowed(c.host, c.origin != nullptr, c.origin ? c.origin : "", 47815),
              c.allowed)
        << c.host << " / " << (c.origin ? c.origin : "(none)");
  }
}

}  // namespace
}  // namespace kr
