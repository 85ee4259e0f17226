// Money texts with digit groups and currency.
#pragma once

#include <string>
#include <string_view>

namespace kr {

// Digits of a whole number grouped by threes with a no-break space: 1 500 000.
std::string groupThousands(long long n);
// The amount rounded to a whole number (halves away from zero) with its currency:
// "$1 500", "€20", "1 500 сум", "300 ₽"; an empty currency counts as "$".
std::string money2(std::string_view currency, double amount);

}  // namespace kr
