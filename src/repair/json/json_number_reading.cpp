// The float half of reading a JSON number: the exact shortcut, the one-pass
// rounding of up to 19 significant digits, and the exact path for the rest.
#include "repair/json/json_number_reading.h"

#include <cfloat>
#include <cstring>

#include "repair/numbers/decimal_to_double.h"
#include "repair/numbers/float_text.h"

namespace mendora {

namespace {

// Decimal floats whose digits form an integer of at most 2^53 and whose
// power of ten is at most 22 in magnitude are exact products or quotients of
// two exact doubles: one multiplication or division rounds them correctly
// (where the hardware rounds each operation to double, as SSE2 does).
constexpr bool kExactFloatShortcut = FLT_EVAL_METHOD == 0;
constexpr std::uint64_t kMaxExactMantissa = std::uint64_t{1} << 53;
constexpr int kMaxExactPowerOfTen = 22;
constexpr double kExactPowersOfTen[kMaxExactPowerOfTen + 1] = {
    1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// mantissa * 10^exponent by the exact shortcut, if it applies.
inline bool exact_float(std::uint64_t mantissa, long long exponent, double& out) {
  if (mantissa > kMaxExactMantissa || exponent < -kMaxExactPowerOfTen || exponent > kMaxExactPowerOfTen) return false;
  const double m = static_cast<double>(mantissa);
  out = exponent < 0 ? m / kExactPowersOfTen[-exponent] : m * kExactPowersOfTen[exponent];
  return true;
}

}  // namespace

NumberRead read_json_float(const char* start, const char* end, bool negative, std::uint64_t digits_value,
                           std::size_t int_digits, std::size_t fraction_digits, long long exponent,
                           JsonDocumentBuilder& builder) {
  using number_reading::kMaxSafeDigits;
  double value;
  std::size_t significant_digits = int_digits + fraction_digits;
  if (significant_digits > kMaxSafeDigits && int_digits == 1 && start[negative] == '0') {
    // 0.000ddd: the zeros after the point only place the digits.
    const char* const fraction = start + negative + 2;
    std::size_t zeros = 0;
    while (zeros < fraction_digits && fraction[zeros] == '0') ++zeros;
    significant_digits = fraction_digits - zeros;
  }
  const long long power = exponent - static_cast<long long>(fraction_digits);
  bool rounded = false;
  if (significant_digits <= kMaxSafeDigits) {
    if (kExactFloatShortcut && exact_float(digits_value, power, value)) {
      if (negative) value = -value;
      rounded = true;
    } else {
      rounded = decimal_to_double(digits_value, power, negative, value);
    }
  }
  // The rare rest, and every overflow or underflow, by the exact path.
  if (!rounded && parse_json_float(start, end, value) == FloatParse::Overflow) {
    return NumberRead{NumberReadStatus::OutOfRange, end - 1};
  }
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  if (is_written_float_text(start, end, digits_value, int_digits, fraction_digits, exponent)) {
    builder.push_float_with_text(bits, start, static_cast<std::size_t>(end - start));
  } else {
    builder.push_number(JsonNumber::Kind::Float, bits);
  }
  return NumberRead{NumberReadStatus::Read, end};
}

}  // namespace mendora
