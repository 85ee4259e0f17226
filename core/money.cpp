/*
 * Rounds an amount, groups its digits and places the currency sign or name.
 */
#include "core/money.h"

#include <cmath>
#include <cstdlib>

namespace kr {

std::string groupThousands(long long n) {
  // Adding 1 before negating keeps the smallest long long from overflowing: -5 gives 4, then 5.
  std::string digits = std::to_string(n < 0 ? -(n + 1) + 1ULL : static_cast<unsigned long long>(n));
  std::string out;
  for (size_t i = 0; i < digits.size(); i++) {
    // For 1500000 the separator goes in before indexes 1 and 4, with 6 and 3 digits left.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += "\u00a0";
    out.push_back(digits[i]);
  }
  return n < 0 ? "-" + out : out;
}

std::string money2(std::string_view currency, double amount) {
  std::string number = groupThousands(std::llround(amount));
  if (currency.empty() || currency == "$" || currency == "€") {
    return std::string(currency.empty() ? "$" : currency) + number;
  }
  return number + " " + std::string(currency);
}

}  // namespace kr
