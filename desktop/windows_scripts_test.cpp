/*
 * Pins the built texts by comparing strings, without running PowerShell or `reg`. The encoding is
 * checked against known bytes, the firewall script by its first line and some fragments, then
 * again inside the elevated script, and the autostart arguments by their count and the command at
 * index 8.
 */
#include "desktop/windows_scripts.h"

#include <gtest/gtest.h>

#include "core/crypto.h"

namespace kr {
namespace {

TEST(psEncoded, Utf16LittleEndianInBase64) {
  // The two bytes 61 00 are one short of a Base64 group of three, hence the single "=".
  EXPECT_EQ(psEncoded("a"), "YQA=");
  std::string bytes;
  ASSERT_TRUE(base64Decode(psEncoded("Я😀"), &bytes));
  // "Я" is U+042F; the emoji U+1F600 is the surrogate pair D83D DE00.
  EXPECT_EQ(bytes, std::string("\x2f\x04\x3d\xd8\x00\xde", 6));
}

TEST(firewallRulesScript, PathWithASingleQuoteStaysOneString) {
  std::string s = firewallRulesScript("C:\\Users\\O'Brien\\CRM\\kalmorin-crm.exe");
  EXPECT_EQ(s.substr(0, s.find('\n')), "$p = 'C:\\Users\\O''Brien\\CRM\\kalmorin-crm.exe'");
  for (const char* rule :
       {"'Kalmorin CRM (TCP)'", "-LocalPort 47816", "'Kalmorin CRM (UDP)'", "-LocalPort 47817",
        "-DisplayName 'Kalmorin CRM' -Direction Inbound -Action Allow -Program $p"}) {
    EXPECT_NE(s.find(rule), std::string::npos) << rule;
  }
  std::string outer = elevatedScript(s);
  EXPECT_NE(outer.find("-Verb RunAs"), std::string::npos);
  // The inner script travels encoded, so its own quotes and line breaks need no second escaping.
  EXPECT_NE(outer.find(psEncoded(s)), std::string::npos);
}

TEST(autostartAddArgs, BackgroundUnlessAgent) {
  auto server = autostartAddArgs("C:\\CRM\\kalmorin-crm.exe", false);
  // Stops the test here on a shorter list, before index 8 is read.
  ASSERT_EQ(server.size(), 10u);
  EXPECT_EQ(server[8], "\"C:\\CRM\\kalmorin-crm.exe\" --background");
  EXPECT_EQ(autostartAddArgs("C:\\CRM\\kalmorin-crm.exe", true)[8],
            "\"C:\\CRM\\kalmorin-crm.exe\"");
}

}  // namespace
}  // namespace kr
