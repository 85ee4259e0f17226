/*
 * Strips a phone to its digits and keeps the last nine.
 */
#include "core/phone_key.h"

#include "core/tg_text.h"

namespace kr {

std::string phoneKey(std::string_view phone) {
  std::string digits = onlyDigits(phone);
  return digits.size() >= 9 ? digits.substr(digits.size() - 9) : "";
}

}  // namespace kr
