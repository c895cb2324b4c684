// A decimal mantissa and power of ten to the nearest double, in the common
// case: at most 19 significant digits, a normal result. The product of the
// mantissa with a 128-bit power of five (Eisel and Lemire's method) carries
// enough bits to round correctly but for rare cases it recognises; those,
// subnormals and overflows are left to the caller's exact path, which is
// also the one that decides what overflow means to it.
#pragma once

#include <cstdint>
#include <cstring>

#include "repair/numbers/multiply_128.h"
#include "repair/numbers/power_of_five_table.h"

namespace mendora {

inline int count_leading_zeros(std::uint64_t x) {  // x != 0
#if defined(__GNUC__)
  return __builtin_clzll(x);
#else
  int n = 0;
  for (std::uint64_t bit = std::uint64_t{1} << 63; (x & bit) == 0; bit >>= 1) ++n;
  return n;
#endif
}

// Sets `out` to mantissa * 10^exponent10, negated when `negative`, and
// returns true, when that is a normal double this can round with certainty.
// False leaves `out` alone. A zero mantissa is a zero of the given sign.
inline bool decimal_to_double(std::uint64_t mantissa, std::int64_t exponent10, bool negative, double& out) {
  constexpr int kMantissaBits = 52;
  constexpr int kExponentBias = 1023;
  constexpr int kMaxBiasedExponent = 2046;
  // The top 64 bits of the product hold 54 useful bits (53 and one for
  // rounding) after a shift of 9 or 10; the bits below are the remainder.
  constexpr std::uint64_t kRemainderMask = (std::uint64_t{1} << 9) - 1;
  // Only in this range can a decimal lie exactly halfway between two doubles.
  constexpr std::int64_t kMinHalfwayExponent = -4;
  constexpr std::int64_t kMaxHalfwayExponent = 23;
  // In this range the table's entry times the mantissa is exact enough that
  // a remainder of all ones is never an artefact of truncation.
  constexpr std::int64_t kMinExactProductExponent = -27;
  constexpr std::int64_t kMaxExactProductExponent = 55;

  if (mantissa == 0) {
    out = negative ? -0.0 : 0.0;
    return true;
  }
  if (exponent10 < kMinPowerOfFive || exponent10 > kMaxPowerOfFive) return false;
  const int q = static_cast<int>(exponent10);
  const int leading_zeros = count_leading_zeros(mantissa);
  const std::uint64_t w = mantissa << leading_zeros;
  const std::uint64_t* power = kPowersOfFive[q - kMinPowerOfFive];

  Product128 first = multiply_64x64(w, power[0]);
  if ((first.high & kRemainderMask) == kRemainderMask) {
    const Product128 second = multiply_64x64(w, power[1]);
    first.low += second.high;
    if (first.low < second.high) ++first.high;
    if ((first.high & kRemainderMask) == kRemainderMask && first.low == ~std::uint64_t{0} &&
        (q < kMinExactProductExponent || q > kMaxExactProductExponent)) {
      return false;
    }
  }

  const int upper_bit = static_cast<int>(first.high >> 63);
  const int shift = upper_bit + 9;
  std::uint64_t bits54 = first.high >> shift;
  // floor(q * log2 10) + 1086 - leading zeros + upper bit: the biased
  // exponent of the result before rounding.
  const std::int64_t floor_log2_pow5 = (static_cast<std::int64_t>(q) * kLog2Of5Times2To16) >> 16;
  std::int64_t biased = floor_log2_pow5 + q - leading_zeros + upper_bit + kExponentBias + 63;
  if (biased <= 0) return false;

  if (first.low <= 1 && q >= kMinHalfwayExponent && q <= kMaxHalfwayExponent && (bits54 & 3) == 1 &&
      (bits54 << shift) == first.high) {
    bits54 &= ~std::uint64_t{1};  // exactly halfway: to even, which is down
  }
  bits54 += bits54 & 1;
  std::uint64_t bits53 = bits54 >> 1;
  if (bits53 >= std::uint64_t{1} << (kMantissaBits + 1)) {
    bits53 >>= 1;
    ++biased;
  }
  if (biased > kMaxBiasedExponent) return false;

  const std::uint64_t word = (static_cast<std::uint64_t>(negative) << 63) |
                             (static_cast<std::uint64_t>(biased) << kMantissaBits) |
                             (bits53 & ((std::uint64_t{1} << kMantissaBits) - 1));
  std::memcpy(&out, &word, sizeof out);
  return true;
}

}  // namespace mendora
