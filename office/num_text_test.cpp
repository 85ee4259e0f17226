/*
 * Checks both number formats against tables of exact texts, chiefly where the general form changes
 * notation and the plain one must not.
 */
#include "office/num_text.h"

#include <gtest/gtest.h>

namespace kr {
namespace {

// 999999 and 1e6 straddle the upper switch, 0.0001 and 0.00001 the lower one; -1e6 shows that the
// sign plays no part.
TEST(generalNumber, ShortestDigitsPlainOrWithExponent) {
  struct Case {
    double v;
    const char* text;
  } cases[] = {
      {0, "0"},
      {50, "50"},
      {100000, "100000"},
      {999999, "999999"},
      {1e6, "1e+06"},
      {1234567, "1.234567e+06"},
      {1.5e7, "1.5e+07"},
      {12.5, "12.5"},
      {123456.7, "123456.7"},
      {0.1, "0.1"},
      {0.0001, "0.0001"},
      {0.00001, "1e-05"},
      {0.000012, "1.2e-05"},
      {-2.5, "-2.5"},
      {-1e6, "-1e+06"},
      {1e100, "1e+100"},
      {0.3, "0.3"},
      {1e21, "1e+21"},
  };
  for (const Case& c : cases) EXPECT_EQ(generalNumber(c.v), c.text) << c.v;
}

// 1e6 and 0.00001 are values that generalNumber writes with an exponent.
TEST(plainDecimal, ShortestDigitsNeverAnExponent) {
  struct Case {
    double v;
    const char* text;
  } cases[] = {
      {0, "0"},         {250, "250"},          {12.5, "12.5"},
      {1e6, "1000000"}, {1e10, "10000000000"}, {0.00001, "0.00001"},
      {0.1, "0.1"},     {99.99, "99.99"},
  };
  for (const Case& c : cases) EXPECT_EQ(plainDecimal(c.v), c.text) << c.v;
}

}  // namespace
}  // namespace kr
