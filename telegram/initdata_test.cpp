/*
 * Runs the check on two ready-signed strings with a given token and clock, so the results do not
 * depend on the day of the run. Only the last test goes through checkInitData and the current bot
 * state.
 */
#include "telegram/initdata.h"

#include <gtest/gtest.h>

#include "telegram/bot_state.h"
#include "tests/test_util.h"

namespace kr {
namespace {

// Signed by Python's hmac for the token below, following Telegram's published rule.
const char* kToken = "123456789:AAHdqTcvCH1vGWJxfSeofSAs0K5PALDsawQ";
// The hash covers the other fields, so changing any of them means signing again. `auth_date`
// equals kSigned, from which the tests count.
const char* kValid =
    "auth_date=1765000000&query_id=AAF&user=%7B%22id%22%3A424242%2C%22first_name%22%3A%22%D0%90"
    "%D0%BD%D0%BD%D0%B0%22%7D&hash="
    "8ac4adc689d55e1cb9b321774128a89f92a51976361a63e089c31587b6a9ec0a";
// Correctly signed, so its refusal comes from the id and not from the signature.
const char* kUserZero =
    "auth_date=1765000000&user=%7B%22id%22%3A0%7D&hash="
    "f44373ef8808b1a919bad073d55ddd2252be282798e78c5d5e9537ada0b469c6";
const int64_t kSigned = 1765000000;

TEST(checkInitData, AcceptsFreshDataSignedWithOurToken) {
  int64_t id = 0;
  EXPECT_TRUE(checkInitDataWith(kValid, kToken, kSigned + 3600, &id));
  EXPECT_EQ(id, 424242);
  EXPECT_TRUE(checkInitDataWith(kValid, kToken, kSigned - 600, &id));  // clock behind
}

TEST(checkInitData, Refusals) {
  std::string tampered = kValid;
  tampered.replace(tampered.find("424242"), 6, "424243");
  // Each row spoils one thing and keeps the rest valid; 25 hours, for instance, is 90000 seconds
  // against the limit of 86400.
  struct Case {
    const char* what;
    std::string data;
    std::string token;
    int64_t now;
  } cases[] = {
      {"another bot", kValid, "987654321:AAHdqTcvCH1vGWJxfSeofSAs0K5PALDsawQ", kSigned},
      {"25 hours old", kValid, kToken, kSigned + 25 * 3600},
      {"user id 0", kUserZero, kToken, kSigned},
      {"changed field", tampered, kToken, kSigned},
      {"no bot", kValid, "", kSigned},
      {"empty", "", kToken, kSigned},
      {"broken escape", std::string(kValid) + "&x=%zz", kToken, kSigned},
  };
  for (const Case& c : cases) {
    int64_t id = 0;
    EXPECT_FALSE(checkInitDataWith(c.data, c.token, c.now, &id)) << c.what;
  }
}

TEST(checkInitData, UsesTheRunningBotsToken) {
  // Must stand before the call, because checkInitData takes its token from the current bot state.
  Owned<BotState> noBot;
  int64_t id = 0;
  EXPECT_FALSE(checkInitData(kValid, &id));
}

}  // namespace
}  // namespace kr
