#include "desktop/startup.h"

#include <gtest/gtest.h>

namespace kr {
namespace {

TEST(localAddress, PortFromEnvironmentWhenSet) {
  EXPECT_EQ(localAddress(nullptr), "127.0.0.1:47815");
  EXPECT_EQ(localAddress(""), "127.0.0.1:47815");
  EXPECT_EQ(localAddress("50123"), "127.0.0.1:50123");
}

}  // namespace
}  // namespace kr
