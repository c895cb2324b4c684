// Eight ASCII digits at a time: a number's long runs of digits are checked
// and converted with a few word operations instead of one branch per byte.
#pragma once

#include <cstdint>
#include <cstring>

namespace mendora {

// Whether the word loads eight bytes in text order into ascending bits, the
// order the arithmetic below assumes; elsewhere callers go byte by byte.
inline constexpr bool kEightDigitWords =
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    true;
#else
    false;
#endif

// The eight bytes at `p`, which must be readable.
inline std::uint64_t load_eight_bytes(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// Every byte is '0'..'9': its high nibble is 3, and adding 6 keeps it 3.
inline bool is_eight_digits(std::uint64_t word) {
  constexpr std::uint64_t kHighNibbles = 0xF0F0F0F0F0F0F0F0ULL;
  return ((word & kHighNibbles) | (((word + 0x0606060606060606ULL) & kHighNibbles) >> 4)) == 0x3333333333333333ULL;
}

// The value of eight digits, first byte most significant: pairs, then
// quadruples, then the whole, each step one multiply-add across lanes.
inline std::uint32_t eight_digits_value(std::uint64_t word) {
  word -= 0x3030303030303030ULL;
  word = word * 10 + (word >> 8);  // each even byte: two digits
  constexpr std::uint64_t kLanes = 0x000000FF000000FFULL;
  const std::uint64_t pairs_hi = (word & kLanes) * (100 + (1000000ULL << 32));
  const std::uint64_t pairs_lo = ((word >> 16) & kLanes) * (1 + (10000ULL << 32));
  return static_cast<std::uint32_t>((pairs_hi + pairs_lo) >> 32);
}

// The other way: x < 10^8 as eight digit values (0..9, leading zeros
// included), one per byte in text order where kEightDigitWords holds.
// Split into halves, then pairs, then single digits, each step for all
// lanes at once: multiplying by 5243 and shifting by 19 divides numbers
// below 10^4 by 100, multiplying by 103 and shifting by 10 divides numbers
// below 100 by ten; the masks drop what a neighbouring lane shifted in.
inline std::uint64_t eight_digit_values(std::uint32_t x) {
  const std::uint64_t halves = (x / 10000) | (static_cast<std::uint64_t>(x % 10000) << 32);
  const std::uint64_t hundreds = ((halves * 5243) >> 19) & 0x0000007F0000007FULL;
  const std::uint64_t pairs = hundreds | ((halves - hundreds * 100) << 16);
  const std::uint64_t tens = ((pairs * 103) >> 10) & 0x000F000F000F000FULL;
  return tens | ((pairs - tens * 10) << 8);
}

inline constexpr std::uint64_t kAsciiZeros = 0x3030303030303030ULL;

// Of eight digit values (not all zero) from eight_digit_values: how many
// zeros lead, and how many trail, in text order.
inline int leading_zero_digits(std::uint64_t values) {
#if defined(__GNUC__)
  return __builtin_ctzll(values) / 8;
#else
  int n = 0;
  for (; (values & 0xFF) == 0; values >>= 8) ++n;
  return n;
#endif
}

inline int trailing_zero_digits(std::uint64_t values) {
#if defined(__GNUC__)
  return __builtin_clzll(values) / 8;
#else
  int n = 0;
  for (; (values >> 56) == 0; values <<= 8) ++n;
  return n;
#endif
}

}  // namespace mendora
