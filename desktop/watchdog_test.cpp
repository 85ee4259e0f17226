#include "desktop/watchdog.h"

#include <gtest/gtest.h>

namespace kr {
namespace {

TEST(WindowWatch, AReloadIsNotAClosedWindow) {
  TestClock t;
  WindowWatch w(t.clock());
  w.ping();
  // A reload says goodbye and pings again within the 6 seconds.
  w.bye();
  t.advance(1000);
  w.ping();
  t.advance(9000);
  EXPECT_FALSE(w.check().gone);
  EXPECT_EQ(w.check().sincePing, 9000);

  // Closed: gone once 6 seconds have passed after the goodbye, and reported once.
  w.bye();
  t.advance(4500);
  EXPECT_FALSE(w.check().gone);
  t.advance(1500);
  EXPECT_FALSE(w.check().gone);  // exactly 6 seconds
  t.advance(1);
  EXPECT_TRUE(w.check().gone);
  EXPECT_FALSE(w.check().gone);
}

TEST(WindowWatch, CreationCountsAsAPing) {
  TestClock t;
  WindowWatch w(t.clock());
  t.advance(240001);
  WindowState s = w.check();
  EXPECT_FALSE(s.gone);
  EXPECT_EQ(s.sincePing, 240001);
}

}  // namespace
}  // namespace kr
