// Word-at-a-time byte tests for the string loops of the reader and writer:
// eight bytes are checked at once so that plain text is skipped quickly.
// Where SSE2 is available (every x86-64), the reader's loops take sixteen at
// a time instead (the block_* functions); the word tests remain the
// portable path. A build with MENDORA_PORTABLE_BUILD defined leaves every
// vector path out, so that the core tests can run the portable paths on any
// machine.
//
// Each mask is nonzero exactly when some byte of the word has the property.
// Only the flag of the first such byte in memory order is reliable (a borrow
// can flag bytes after it), which is all the callers need.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) && defined(__GNUC__) && !defined(MENDORA_PORTABLE_BUILD)
#include <emmintrin.h>
#define MENDORA_BYTE_SCAN_BLOCKS 1
#endif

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

// Some byte opens a bracket or brace ("[" or "{"), or with `closing` also
// closes one: "[" and "]" are "{" and "}" without the bit 0x20.
inline std::uint64_t bracket_mask(std::uint64_t w, bool closing) {
  const std::uint64_t folded = w | (kOnes * 0x20);
  return equal_mask(folded, '{') | (closing ? equal_mask(folded, '}') : 0);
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

// The first byte from `from` up to the end of the text for which is_stop
// holds (the end if none). word_mask flags such bytes in a word of eight.
template <typename WordMask, typename ByteStop>
std::size_t find_stop(const char* data, std::size_t from, std::size_t end, WordMask word_mask, ByteStop is_stop) {
  std::size_t i = from;
  while (end - i >= 8) {
    const std::uint64_t mask = word_mask(load_word(data + i));
    if (mask != 0) {
      i += clear_prefix_length(mask);  // the byte loop finds the rest
      break;
    }
    i += 8;
  }
  while (i < end && !is_stop(static_cast<unsigned char>(data[i]))) ++i;
  return i;
}

#ifdef MENDORA_BYTE_SCAN_BLOCKS

inline constexpr std::ptrdiff_t kBlockBytes = 16;

// The index of the first flagged byte of a block, given its nonzero mask.
inline unsigned first_flagged(unsigned mask) { return static_cast<unsigned>(__builtin_ctz(mask)); }

// One bit per byte of the 16 at p (bit i for p[i]), set where the byte
// stops a JSON string scan: a quote, a backslash, a control character, and
// with `stop_at_non_ascii` (all sixteen bits) also every byte from 0x80.
inline unsigned block_json_string_stops(const char* p, unsigned stop_at_non_ascii) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  // A signed comparison flags the control characters and the bytes from
  // 0x80 alike; the latter are then kept only where asked for.
  const __m128i below_space = _mm_cmplt_epi8(v, _mm_set1_epi8(0x20));
  const __m128i quote = _mm_cmpeq_epi8(v, _mm_set1_epi8('"'));
  const __m128i backslash = _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'));
  const auto stops = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(quote, backslash), below_space)));
  const auto non_ascii = static_cast<unsigned>(_mm_movemask_epi8(v));
  return stops & (~non_ascii | stop_at_non_ascii);
}

// One bit per byte of the 16 at p, set where the byte is not ASCII.
inline unsigned block_non_ascii(const char* p) {
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))));
}

#endif

}  // namespace mendora::byte_scan
