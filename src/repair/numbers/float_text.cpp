// Decimal text to double and back for JSON numbers.
//
// Reading rests on the standard library's from_chars, which is correctly
// rounded; what is added is the decision between overflow and underflow.
// Writing takes the shortest digits that read back exactly and lays them out
// in fixed or scientific notation.
#include "repair/numbers/float_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <system_error>

#include "repair/text/ascii.h"
#include "repair/numbers/eight_digits.h"
#include "repair/numbers/shortest_digits.h"

namespace mendora {

namespace {

// Exponents beyond this are all the same to the overflow/underflow decision;
// saturating keeps absurdly long exponent texts from wrapping around.
constexpr long long kExponentSaturation = 1000000000000LL;

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

void write_two_digits(std::uint32_t x, char* out) { std::memcpy(out, kDigitPairs + 2 * x, 2); }

// Exactly eight digits of x < 10^8, with leading zeros.
void write_eight_digits(std::uint32_t x, char* out) {
  const std::uint32_t high = x / 10000, low = x % 10000;
  write_two_digits(high / 100, out);
  write_two_digits(high % 100, out + 2);
  write_two_digits(low / 100, out + 4);
  write_two_digits(low % 100, out + 6);
}

constexpr int kShortestDigitsMax = 17;

// The digits of 0 < x < 10^17 at out[begin..end): written as exactly
// kShortestDigitsMax digits, of which `begin` are leading zeros and the
// ones from `end` on trailing zeros.
struct DigitSpan {
  int begin;
  int end;
};

DigitSpan write_seventeen_digits(std::uint64_t x, char* out) {
  constexpr std::uint64_t kTenToEight = 100000000;
  const std::uint64_t high = x / kTenToEight;
  const auto first = static_cast<unsigned>(high / kTenToEight);
  const auto middle = static_cast<std::uint32_t>(high % kTenToEight);
  const auto last = static_cast<std::uint32_t>(x % kTenToEight);
  out[0] = static_cast<char>('0' + first);
  if (kEightDigitWords) {
    const std::uint64_t middle_values = eight_digit_values(middle);
    const std::uint64_t last_values = eight_digit_values(last);
    const std::uint64_t middle_text = middle_values + kAsciiZeros;
    const std::uint64_t last_text = last_values + kAsciiZeros;
    std::memcpy(out + 1, &middle_text, sizeof middle_text);
    std::memcpy(out + 9, &last_text, sizeof last_text);
    DigitSpan span;
    span.begin = first != 0 ? 0 : middle_values != 0 ? 1 + leading_zero_digits(middle_values)
                                                     : 9 + leading_zero_digits(last_values);
    span.end = last_values != 0 ? kShortestDigitsMax - trailing_zero_digits(last_values)
               : middle_values != 0 ? 9 - trailing_zero_digits(middle_values)
                                    : 1;
    return span;
  }
  write_eight_digits(middle, out + 1);
  write_eight_digits(last, out + 9);
  DigitSpan span{0, kShortestDigitsMax};
  while (out[span.begin] == '0') ++span.begin;
  while (out[span.end - 1] == '0') --span.end;
  return span;
}

// The exponent of scientific notation: a sign and one to three digits.
char* write_exponent(int e, char* out) {
  *out++ = e < 0 ? '-' : '+';
  const auto magnitude = static_cast<std::uint32_t>(e < 0 ? -e : e);
  if (magnitude >= 100) {
    *out++ = static_cast<char>('0' + magnitude / 100);
    write_two_digits(magnitude % 100, out);
    return out + 2;
  }
  if (magnitude >= 10) {
    write_two_digits(magnitude, out);
    return out + 2;
  }
  *out = static_cast<char>('0' + magnitude);
  return out + 1;
}

// The bounds of the texts is_written_float_text decides, and the layout
// format_json_float follows: fixed notation for first-digit exponents from
// kFixedMinExponent to kFixedMaxExponent, scientific otherwise.
constexpr std::size_t kExactDecimalDigits = 15;
constexpr long long kFixedMinExponent = -5;
constexpr long long kFixedMaxExponent = 15;
constexpr std::size_t kMaxFixedLeadingZeros = -kFixedMinExponent - 1;
constexpr long long kMinNormalExponent = -307;
// A midpoint between two doubles has an odd factor above 2^53; the odd
// factor of digits * 10^k is odd(digits) * 5^k.
constexpr std::uint64_t kNoMidpointBound = std::uint64_t{1} << 53;
constexpr int kMaxPowerOfFive = 22;  // 5^23 exceeds 2^53
constexpr std::uint64_t power_of_five(int k) { return k == 0 ? 1 : 5 * power_of_five(k - 1); }

// Whether digits * 10^k, k > 0, cannot be halfway between two doubles.
bool cannot_be_midpoint(std::uint64_t digits, long long k) {
  if (k > kMaxPowerOfFive) return false;
  while ((digits & 1) == 0) digits >>= 1;
  return digits <= kNoMidpointBound / power_of_five(static_cast<int>(k));
}

}  // namespace

bool is_written_float_text(const char* first, const char* last, std::uint64_t digits, std::size_t int_digits,
                           std::size_t fraction_digits, long long exponent) {
  const char* const int_begin = first + (*first == '-');
  const char* const int_end = int_begin + int_digits;
  const char* const fraction_end = fraction_digits == 0 ? int_end : int_end + 1 + fraction_digits;
  const bool leading_zero = *int_begin == '0';

  if (fraction_end == last) {
    // Fixed notation; without a point the value was an integer the reader
    // took as a float (-0, beyond 64 bits), which the writer spells otherwise.
    if (fraction_digits == 0) return false;
    if (fraction_end[-1] == '0') {
      // Only "d.0", and 0.0 itself.
      if (fraction_digits != 1) return false;
      if (leading_zero) return true;
      // An integer below 10^16 whose significant digits, trailing zeros
      // aside, are few; with 16 digits it ends in 0 and is even, so it
      // cannot be a midpoint (odd integers there).
      return int_digits <= kExactDecimalDigits || (int_digits == kExactDecimalDigits + 1 && int_end[-1] == '0');
    }
    if (!leading_zero) return int_digits + fraction_digits <= kExactDecimalDigits;
    // 0.000ddd: the zeros after the point place the first digit.
    const char* const fraction = int_end + 1;
    std::size_t zeros = 0;
    while (fraction[zeros] == '0') ++zeros;
    return zeros <= kMaxFixedLeadingZeros && fraction_digits - zeros <= kExactDecimalDigits;
  }

  // Scientific notation: d[.ddd]e<sign><digits>, no trailing zero in the
  // fraction, no leading zero in the exponent.
  if (int_digits != 1 || leading_zero || 1 + fraction_digits > kExactDecimalDigits) return false;
  if (fraction_digits != 0 && fraction_end[-1] == '0') return false;
  const char* p = fraction_end;
  if (*p++ != 'e') return false;
  if (*p != '+' && *p != '-') return false;
  if (*++p == '0') return false;
  if (exponent >= kFixedMinExponent && exponent <= kFixedMaxExponent) return false;
  if (exponent < kMinNormalExponent) return false;
  // A negative power of ten leaves an odd factor of at most the digits.
  if (exponent < 0) return true;
  return cannot_be_midpoint(digits, exponent - static_cast<long long>(fraction_digits));
}

long long leading_decimal_exponent(const char* p, const char* last) {
  if (*p == '-') ++p;
  const char* int_begin = p;
  while (p < last && is_ascii_digit(*p)) ++p;
  const char* int_end = p;

  long long lead = 0;
  bool found = false;
  for (const char* q = int_begin; q < int_end; ++q) {
    if (*q != '0') {
      lead = (int_end - q) - 1;
      found = true;
      break;
    }
  }
  if (p < last && *p == '.') {
    const char* frac_begin = ++p;
    while (p < last && is_ascii_digit(*p)) {
      if (!found && *p != '0') {
        lead = -(p - frac_begin) - 1;
        found = true;
      }
      ++p;
    }
  }

  long long exponent = 0;
  if (p < last && (*p == 'e' || *p == 'E')) {
    ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    for (; p < last && is_ascii_digit(*p); ++p) {
      if (exponent < kExponentSaturation) exponent = exponent * 10 + (*p - '0');
    }
    if (negative) exponent = -exponent;
  }
  return lead + exponent;
}

FloatParse parse_json_float(const char* first, const char* last, double& out) {
  double value = 0.0;
  std::from_chars_result r = std::from_chars(first, last, value);
  if (r.ec == std::errc()) {
    out = value;
    return FloatParse::Ok;
  }
  // Out of range, without a value: too large, or too small for a subnormal.
  // Either case lies hundreds of decimal places away from 10^0.
  if (leading_decimal_exponent(first, last) > 0) return FloatParse::Overflow;
  out = *first == '-' ? -0.0 : 0.0;
  return FloatParse::Ok;
}

char* format_json_float(double v, char* out) {
  if (!std::isfinite(v)) {
    std::memcpy(out, "null", 4);
    return out + 4;
  }
  if (std::signbit(v)) {
    *out++ = '-';
    v = -v;
  }
  if (v == 0.0) {
    std::memcpy(out, "0.0", 3);
    return out + 3;
  }

  // The digits are copied in whole blocks of kCopy bytes and the end
  // pointer set after them: the room kFloatTextCapacity leaves beyond the
  // longest text absorbs the excess.
  constexpr std::size_t kCopy = 16;
  const ShortestDecimal shortest = shortest_decimal(v);
  char buffer[kShortestDigitsMax + 2 * kCopy];
  const DigitSpan span = write_seventeen_digits(shortest.digits, buffer);
  std::memset(buffer + kShortestDigitsMax, '0', 2 * kCopy);  // copied along, never shown
  const char* const digits = buffer + span.begin;
  const int n = span.end - span.begin;
  // The decimal exponent of the first digit.
  const int e = shortest.exponent + kShortestDigitsMax - span.begin - 1;

  if (e >= -5 && e <= 15) {
    if (e >= n - 1) {  // an integer: 1234500.0
      std::memcpy(out, digits, kCopy);
      std::memset(out + n, '0', kCopy - 1);
      out[e + 1] = '.';
      out[e + 2] = '0';
      return out + e + 3;
    }
    if (e >= 0) {  // 123.45
      std::memcpy(out, digits, kCopy);
      out[e + 1] = '.';
      std::memcpy(out + e + 2, digits + e + 1, kCopy);
      return out + n + 1;
    }
    // 0.0012345
    std::memcpy(out, "0.000000", 8);
    std::memcpy(out + 1 - e, digits, kShortestDigitsMax);
    return out + 1 - e + n;
  }

  out[0] = digits[0];
  char* p = out + 1;
  if (n > 1) {
    out[1] = '.';
    std::memcpy(out + 2, digits + 1, kCopy);
    p = out + n + 1;
  }
  *p++ = 'e';
  return write_exponent(e, p);
}

}  // namespace mendora
