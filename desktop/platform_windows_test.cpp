// The Windows side of the platform layer that Wine can run: the Run key through Windows' own
// reg.exe. (Wine has no PowerShell, so the firewall and window scripts are checked as texts.)
#include <gtest/gtest.h>

#include "desktop/platform.h"

namespace kr {
namespace {

TEST(autostart, TheRunKeyEntryComesAndGoes) {
  setAutostart(false, false);
  EXPECT_FALSE(getAutostart());
  setAutostart(true, false);
  EXPECT_TRUE(getAutostart());
  setAutostart(false, false);
  EXPECT_FALSE(getAutostart());
}

TEST(hostName, NamesTheComputer) {
  EXPECT_FALSE(hostName().empty());
  EXPECT_NE(exePath().find("windows_edge_tests"), std::string::npos) << exePath();
}

}  // namespace
}  // namespace kr
