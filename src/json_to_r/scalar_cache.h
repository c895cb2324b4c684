// The scalars already made within one conversion, found again by value:
// documents repeat integers, codes, flags and short texts many times
// over, and each repeat can be the same R object in another cell instead of a
// new one. Sharing is how R itself fills lists (R copies a shared object
// before changing it), and fewer objects mean less to allocate and less for
// the garbage collector to walk. A string scalar found here holds the very
// CHARSXP R's string table would give, since R keeps one per text and
// encoding.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

#include "rhost/r.h"

namespace mendora {

class ScalarCache {
 public:
  // Repeated texts are mostly codes and flags, which are short; longer ones
  // (names, addresses, dates, sentences) are mostly distinct and not worth
  // the lookup.
  static constexpr std::size_t kLongestText = 16;

  // slots: a list whose length is a power of two, protected by the caller
  // for as long as the cache is used; or R_NilValue for no cache at all.
  explicit ScalarCache(SEXP slots)
      : slots_(slots), mask_(slots == R_NilValue ? 0 : static_cast<std::uint64_t>(XLENGTH(slots)) - 1) {}

  bool active() const { return slots_ != R_NilValue; }

  static bool cacheable(std::string_view text) { return text.size() <= kLongestText; }

  // Each find_* gives the cached scalar or R_NilValue, and the slot where the
  // caller then stores the scalar it makes (remember).
  SEXP find_integer(int value, R_xlen_t& slot) const {
    slot = slot_of(mix(static_cast<std::uint32_t>(value) ^ kIntegerTag));
    const SEXP held = VECTOR_ELT(slots_, slot);
    return TYPEOF(held) == INTSXP && INTEGER(held)[0] == value ? held : R_NilValue;
  }

  SEXP find_string(std::string_view text, R_xlen_t& slot) const {
    slot = slot_of(text_hash(text));
    const SEXP held = VECTOR_ELT(slots_, slot);
    if (TYPEOF(held) != STRSXP) return R_NilValue;
    const SEXP chars = STRING_ELT(held, 0);
    return static_cast<std::size_t>(LENGTH(chars)) == text.size() &&
                   std::memcmp(CHAR(chars), text.data(), text.size()) == 0
               ? held
               : R_NilValue;
  }

  void remember(R_xlen_t slot, SEXP scalar) const { SET_VECTOR_ELT(slots_, slot, scalar); }

 private:
  static constexpr std::uint64_t kIntegerTag = 0x1ULL << 40;
  static constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ULL;

  static std::uint64_t mix(std::uint64_t x) {
    x *= kMultiplier;
    return x ^ (x >> 29);
  }

  // Eight bytes at a time; the tail is read as a shorter word.
  static std::uint64_t text_hash(std::string_view text) {
    std::uint64_t h = text.size() * kMultiplier;
    const char* p = text.data();
    std::size_t left = text.size();
    for (; left >= 8; p += 8, left -= 8) {
      std::uint64_t word;
      std::memcpy(&word, p, 8);
      h = mix(h ^ word);
    }
    if (left != 0) {
      std::uint64_t word = 0;
      std::memcpy(&word, p, left);
      h = mix(h ^ word);
    }
    return h;
  }

  R_xlen_t slot_of(std::uint64_t hash) const { return static_cast<R_xlen_t>(((hash >> 32) ^ hash) & mask_); }

  SEXP slots_;
  std::uint64_t mask_;
};

}  // namespace mendora
