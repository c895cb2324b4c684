// Reading one JSON number text into a document node: the grammar check, the
// integer kinds and the correctly rounded float. The strict reader and the
// repair parser's document output both read numbers here, so a number gets
// the same kind and bits whichever of them meets it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

#include "repair/text/ascii.h"
#include "repair/numbers/eight_digits.h"
#include "repair/json/json_document_builder.h"

namespace mendora {

enum class NumberReadStatus : unsigned char { Read, Invalid, OutOfRange };

// Read: `at` is just past the number and its node was pushed. Otherwise `at`
// is the byte the fault is reported at (the last character of a number out
// of range) and nothing was pushed.
struct NumberRead {
  NumberReadStatus status;
  const char* at;
};

namespace number_reading {
// A decimal of this many digits always fits 64 bits.
inline constexpr std::size_t kMaxSafeDigits = 19;
// Exponents beyond this are far outside any double's range, where only the
// exact path decides; saturating keeps long exponent texts from wrapping.
inline constexpr long long kExponentSaturation = 100000;
}  // namespace number_reading

// The float of the number text from start to end: the integer part of
// int_digits digits, then fraction_digits digits of fraction just before the
// exponent part, if any; digits_value is all those digits as one integer
// (exact when there are few significant ones).
NumberRead read_json_float(const char* start, const char* end, bool negative, std::uint64_t digits_value,
                           std::size_t int_digits, std::size_t fraction_digits, long long exponent,
                           JsonDocumentBuilder& builder);

// Reads the number that starts at `start` (a minus sign or a digit) and ends
// where the grammar does, before `end`. One pass checks the grammar and
// gathers the integer part's value and the exponent; integers that fit are
// stored as such, everything else is a float.
inline NumberRead read_json_number(const char* const start, const char* const end, JsonDocumentBuilder& builder) {
  using namespace number_reading;
  const char* p = start;
  const bool negative = *p == '-';
  if (negative) ++p;
  if (p == end || !is_ascii_digit(*p)) return NumberRead{NumberReadStatus::Invalid, p};

  // Wraps around past kMaxSafeDigits digits; only trusted up to there.
  std::uint64_t int_value = 0;
  const char* const int_begin = p;
  if (*p == '0') {
    ++p;
    if (p != end && is_ascii_digit(*p)) return NumberRead{NumberReadStatus::Invalid, p};
  } else {
    for (; p != end && is_ascii_digit(*p); ++p) int_value = int_value * 10 + static_cast<unsigned>(*p - '0');
  }
  const auto int_digits = static_cast<std::size_t>(p - int_begin);

  bool is_float = false;
  std::size_t fraction_digits = 0;
  // The integer part's digits, then the fraction's: wraps around past
  // kMaxSafeDigits significant digits, like int_value.
  std::uint64_t digits_value = int_value;
  if (p != end && *p == '.') {
    is_float = true;
    ++p;
    const char* const fraction_begin = p;
    if (p == end || !is_ascii_digit(*p)) return NumberRead{NumberReadStatus::Invalid, p};
    if (kEightDigitWords) {
      for (std::uint64_t word; end - p >= 8 && is_eight_digits(word = load_eight_bytes(p)); p += 8) {
        digits_value = digits_value * 100000000 + eight_digits_value(word);
      }
    }
    for (; p != end && is_ascii_digit(*p); ++p) digits_value = digits_value * 10 + static_cast<unsigned>(*p - '0');
    fraction_digits = static_cast<std::size_t>(p - fraction_begin);
  }
  long long exponent = 0;
  if (p != end && (*p == 'e' || *p == 'E')) {
    is_float = true;
    ++p;
    bool negative_exponent = false;
    if (p != end && (*p == '+' || *p == '-')) negative_exponent = *p++ == '-';
    if (p == end || !is_ascii_digit(*p)) return NumberRead{NumberReadStatus::Invalid, p};
    for (; p != end && is_ascii_digit(*p); ++p) {
      if (exponent < kExponentSaturation) exponent = exponent * 10 + (*p - '0');
    }
    if (negative_exponent) exponent = -exponent;
  }

  if (!is_float) {
    std::uint64_t magnitude = int_value;
    bool too_large = false;
    if (int_digits > kMaxSafeDigits) {
      constexpr std::uint64_t kMaxBeforeLastDigit = std::numeric_limits<std::uint64_t>::max() / 10;
      constexpr std::uint64_t kMaxLastDigit = std::numeric_limits<std::uint64_t>::max() % 10;
      magnitude = 0;
      for (const char* q = int_begin; q != p && !too_large; ++q) {
        const auto d = static_cast<std::uint64_t>(*q - '0');
        too_large = magnitude > kMaxBeforeLastDigit || (magnitude == kMaxBeforeLastDigit && d > kMaxLastDigit);
        magnitude = magnitude * 10 + d;
      }
    }
    if (!too_large) {
      constexpr std::uint64_t kMinSignedMagnitude = std::uint64_t{1} << 63;
      if (!negative) {
        builder.push_number(JsonNumber::Kind::Unsigned, magnitude);
        return NumberRead{NumberReadStatus::Read, p};
      }
      if (magnitude != 0 && magnitude <= kMinSignedMagnitude) {
        // Negating in unsigned arithmetic reaches -2^63 without overflow;
        // the node keeps the two's-complement bits.
        builder.push_number(JsonNumber::Kind::Signed, 0 - magnitude);
        return NumberRead{NumberReadStatus::Read, p};
      }
    }
    // -0, and integers beyond their type's range, are floats.
  }
  return read_json_float(start, p, negative, digits_value, int_digits, fraction_digits, exponent, builder);
}

}  // namespace mendora
