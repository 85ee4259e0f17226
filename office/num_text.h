// Numbers as the attendance texts write them.
#pragma once

#include <string>

namespace kr {

// The shortest general form: the fewest digits that read back as the same number, in plain
// notation for exponents -4..5 and in exponent notation otherwise, with a signed exponent of at
// least two digits: 100000, 1e+06, 12.5, 0.0001, 1e-05, 1.5e+07.
std::string generalNumber(double v);
// The shortest plain decimal notation, never an exponent: 12.5, 250, 1000000.
std::string plainDecimal(double v);

}  // namespace kr
