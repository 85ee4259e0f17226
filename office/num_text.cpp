/*
 * Turns doubles into the shortest digits that read back as the same value, letting the scientific
 * form's exponent decide the general notation.
 */
#include "office/num_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace kr {
namespace {

std::string shortest(double v, std::chars_format form) {
  char buf[400];  // the plain form of the largest double has 309 digits
  auto r = std::to_chars(buf, buf + sizeof buf, v, form);
  return std::string(buf, r.ptr);
}

}  // namespace

std::string generalNumber(double v) {
  if (!std::isfinite(v)) return shortest(v, std::chars_format::general);  // "inf", "nan"
  std::string sci = shortest(v, std::chars_format::scientific);
  // 1234567 gives "1.234567e+06", so 6 and exponent form; 0.0001 gives "1e-04", so -4 and plain.
  int exp = std::atoi(sci.c_str() + sci.find('e') + 1);
  if (v == 0 || (exp >= -4 && exp < 6)) return shortest(v, std::chars_format::fixed);
  return sci;
}

std::string plainDecimal(double v) {
  return shortest(v, std::chars_format::fixed);
}

}  // namespace kr
