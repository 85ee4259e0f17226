#include "core/phone_key.h"

#include <gtest/gtest.h>

namespace kr {
namespace {

TEST(phoneKey, LastNineDigitsOfAWholeNumber) {
  struct Case {
    const char* phone;
    const char* key;
  } cases[] = {
      {"+998 (90) 123-45-67", "901234567"},
      {"90 123 45 67", "901234567"},
      {"998901234567", "901234567"},
      {"8 (901) 234-56-7", "901234567"},
      {"+7 991 112-23-34", "911122334"},
      {"12345678", ""},        // too short to be a whole number
      {"тел. ٩٠١٢٣٤٥٦٧", ""},  // only ASCII digits count
      {"", ""},
  };
  for (const Case& k : cases) EXPECT_EQ(phoneKey(k.phone), k.key) << k.phone;
}

}  // namespace
}  // namespace kr
