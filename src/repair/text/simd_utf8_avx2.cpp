// UTF-8 validation by table lookups, 32 bytes at a time. Every error of
// UTF-8 shows in a pair of adjacent bytes, except a missing or extra
// continuation of a three- or four-byte sequence, which shows in the bytes
// two and three back. So for each byte: three 16-entry tables, indexed by
// the previous byte's high and low nibbles and this byte's high nibble,
// each give the set of errors that nibble allows; their intersection is the
// set of errors that the pair has. Continuations where a lead two or three
// bytes back demands one are then checked apart.
//
// Only this file is compiled for AVX2, function by function (the target
// attribute), so that nothing inline from a header is built with it and
// later shared with code running on a processor without it.
#include "repair/text/simd_utf8.h"

#ifdef MENDORA_HAVE_AVX2_KERNELS

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace mendora {

namespace {

// One bit per kind of error a pair of bytes can show.
constexpr std::uint8_t kTooShort = 1 << 0;     // lead, then no continuation
constexpr std::uint8_t kTooLong = 1 << 1;      // ASCII, then a continuation
constexpr std::uint8_t kOverlong3 = 1 << 2;    // E0 80..9F
constexpr std::uint8_t kTooLarge = 1 << 3;     // F4 90..BF, F5..FF 90..BF
constexpr std::uint8_t kSurrogate = 1 << 4;    // ED A0..BF
constexpr std::uint8_t kOverlong2 = 1 << 5;    // C0..C1 80..BF
constexpr std::uint8_t kTooLarge1000 = 1 << 6; // F5..FF 80..8F
constexpr std::uint8_t kOverlong4 = 1 << 6;    // F0 80..8F (the same bit: both lead bytes' tables tell them apart)
constexpr std::uint8_t kTwoConts = 1 << 7;     // a continuation after a continuation
// The errors a lead byte's low nibble cannot rule out.
constexpr std::uint8_t kCarry = kTooShort | kTooLong | kTwoConts;

#define MENDORA_TABLE16(...) _mm256_setr_epi8(__VA_ARGS__, __VA_ARGS__)

__attribute__((target("avx2"))) inline __m256i high_nibbles(__m256i v) {
  return _mm256_and_si256(_mm256_srli_epi16(v, 4), _mm256_set1_epi8(0x0F));
}

// The bytes of `input` moved back by n, the gap filled from the end of
// `previous` (what the byte n places before each byte was).
template <int N>
__attribute__((target("avx2"))) inline __m256i previous_bytes(__m256i input, __m256i previous) {
  const __m256i straddle = _mm256_permute2x128_si256(previous, input, 0x21);
  return _mm256_alignr_epi8(input, straddle, 16 - N);
}

__attribute__((target("avx2"))) inline __m256i pair_errors(__m256i input, __m256i prev1) {
  const __m256i byte1_high = MENDORA_TABLE16(
      kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong,
      kTwoConts, kTwoConts, kTwoConts, kTwoConts,
      kTooShort | kOverlong2,
      kTooShort,
      kTooShort | kOverlong3 | kSurrogate,
      kTooShort | kTooLarge | kTooLarge1000 | kOverlong4);
  const __m256i byte1_low = MENDORA_TABLE16(
      kCarry | kOverlong3 | kOverlong2 | kOverlong4,
      kCarry | kOverlong2,
      kCarry,
      kCarry,
      kCarry | kTooLarge,
      kCarry | kTooLarge | kTooLarge1000,
      kCarry | kTooLarge | kTooLarge1000,
      kCarry | kTooLarge | kTooLarge1000,
      kCarry | kTooLarge | kTooLarge1000,
      kCarry | kTooLarge | kTooLarge1000,
      kCarry | kTooLarge | kTooLarge1000,
      kCarry | kTooLarge | kTooLarge1000,
      kCarry | kTooLarge | kTooLarge1000,
      kCarry | kTooLarge | kTooLarge1000 | kSurrogate,
      kCarry | kTooLarge | kTooLarge1000,
      kCarry | kTooLarge | kTooLarge1000);
  const __m256i byte2_high = MENDORA_TABLE16(
      kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort,
      kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge1000 | kOverlong4,
      kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge,
      kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge,
      kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge,
      kTooShort, kTooShort, kTooShort, kTooShort);
  const __m256i a = _mm256_shuffle_epi8(byte1_high, high_nibbles(prev1));
  const __m256i b = _mm256_shuffle_epi8(byte1_low, _mm256_and_si256(prev1, _mm256_set1_epi8(0x0F)));
  const __m256i c = _mm256_shuffle_epi8(byte2_high, high_nibbles(input));
  return _mm256_and_si256(_mm256_and_si256(a, b), c);
}

// The errors of the 32 bytes of `input`, given the 32 before them.
__attribute__((target("avx2"))) inline __m256i block_errors(__m256i input, __m256i previous) {
  const __m256i prev1 = previous_bytes<1>(input, previous);
  const __m256i pairs = pair_errors(input, prev1);
  // Where a three-byte lead (E0..) is two back or a four-byte lead (F0..)
  // three back, this byte must be a continuation after a continuation: the
  // pair check flagged exactly that case as kTwoConts, which is then no
  // error, and its absence is one.
  const __m256i prev2 = previous_bytes<2>(input, previous);
  const __m256i prev3 = previous_bytes<3>(input, previous);
  const __m256i third = _mm256_subs_epu8(prev2, _mm256_set1_epi8(static_cast<char>(0xE0 - 0x80)));
  const __m256i fourth = _mm256_subs_epu8(prev3, _mm256_set1_epi8(static_cast<char>(0xF0 - 0x80)));
  const __m256i must_continue = _mm256_and_si256(_mm256_or_si256(third, fourth), _mm256_set1_epi8(static_cast<char>(0x80)));
  return _mm256_xor_si256(must_continue, pairs);
}

// Nonzero where a sequence begun in the last three bytes would need bytes
// past the block.
__attribute__((target("avx2"))) inline __m256i unfinished_at_end(__m256i input) {
  const __m256i limits = _mm256_setr_epi8(
      -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
      -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
      static_cast<char>(0xF0 - 1), static_cast<char>(0xE0 - 1), static_cast<char>(0xC0 - 1));
  return _mm256_subs_epu8(input, limits);
}

// The running state: the block before, the errors so far, and whether the
// block before left a sequence open.
struct Utf8Scan {
  __m256i previous;
  __m256i errors;
  __m256i unfinished;

  __attribute__((target("avx2"))) void step(__m256i input) {
    if (_mm256_movemask_epi8(input) == 0) {
      // All ASCII: only a sequence left open by the block before can fail.
      errors = _mm256_or_si256(errors, unfinished);
    } else {
      errors = _mm256_or_si256(errors, block_errors(input, previous));
      unfinished = unfinished_at_end(input);
    }
    previous = input;
  }
  __attribute__((target("avx2"))) bool failed() const { return !_mm256_testz_si256(errors, errors); }
};

}  // namespace

__attribute__((target("avx2"))) bool is_valid_utf8_avx2(std::string_view bytes) {
  constexpr std::size_t kBlock = 32;
  const char* p = bytes.data();
  const std::size_t n = bytes.size();
  Utf8Scan scan{_mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256()};
  std::size_t i = 0;
  for (; n - i >= kBlock; i += kBlock) {
    scan.step(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i)));
    // Broken text stops within a kilobyte, without a test per block.
    if ((i & 1023) == 0 && scan.failed()) return false;
  }
  // The tail, padded with ASCII zeros: a sequence cut off by the end then
  // meets a byte that is no continuation.
  alignas(32) char tail[kBlock] = {};
  if (n > i) std::memcpy(tail, p + i, n - i);
  scan.step(_mm256_load_si256(reinterpret_cast<const __m256i*>(tail)));
  scan.errors = _mm256_or_si256(scan.errors, scan.unfinished);
  return !scan.failed();
}

}  // namespace mendora

#endif
