// Word-at-a-time byte tests for the string loops of the reader and writer:
// eight bytes are checked at once so that plain text is skipped quickly.
//
// Each mask is nonzero exactly when some byte of the word has the property.
// Only the flag of the first such byte in memory order is reliable (a borrow
// can flag bytes after it), which is all the callers need.
#pragma once

#include <cstdint>
#include <cstring>

namespace mendora::byte_scan {

inline constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
inline constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

inline std::uint64_t load_word(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// Some byte is below `n` (n at most 128).
inline std::uint64_t below_mask(std::uint64_t w, unsigned n) { return (w - kOnes * n) & ~w & kHighBits; }

// Some byte equals `c`.
inline std::uint64_t equal_mask(std::uint64_t w, unsigned char c) { return below_mask(w ^ (kOnes * c), 1); }

// Some byte is one a JSON string cannot hold as it is: a quote, a backslash
// or a control character below 0x20.
inline std::uint64_t json_string_stop_mask(std::uint64_t w) {
  return below_mask(w, 0x20) | equal_mask(w, '"') | equal_mask(w, '\\');
}

// Some byte is not ASCII.
inline std::uint64_t non_ascii_mask(std::uint64_t w) { return w & kHighBits; }

// How many bytes of the word certainly lack the property, given its nonzero
// mask: the index of the first flagged byte where the byte order allows
// finding it with one instruction, else 0 (the caller then goes byte by byte).
inline unsigned clear_prefix_length(std::uint64_t mask) {
#if defined(__GNUC__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  return static_cast<unsigned>(__builtin_ctzll(mask)) / 8;
#else
  (void)mask;
  return 0;
#endif
}

}  // namespace mendora::byte_scan
