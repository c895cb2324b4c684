// The shortest decimal that reads back as a given double: the fewest
// significant digits, and of those the nearest to the double (an even last
// digit on a tie), as the standard library's to_chars gives.
#pragma once

#include <cstdint>

namespace mendora {

struct ShortestDecimal {
  std::uint64_t digits;  // at most 17 decimal digits, possibly trailing zeros
  int exponent;          // the value is digits * 10^exponent
};

// `v` must be finite and greater than zero.
ShortestDecimal shortest_decimal(double v);

}  // namespace mendora
