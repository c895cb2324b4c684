// Whole-string integer and float literals, and the boolean words.
#include "schema/literals.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "repair/text/ascii.h"
#include "repair/numbers/float_text.h"

namespace mendora {

namespace {

// Digits with at most one point and a digit on at least one side of it, then
// an optional exponent with at least one digit.
bool is_decimal_literal(std::string_view body) {
  std::size_t i = 0;
  std::size_t mantissa_digits = 0;
  while (i < body.size() && is_ascii_digit(body[i])) ++i, ++mantissa_digits;
  if (i < body.size() && body[i] == '.') {
    ++i;
    while (i < body.size() && is_ascii_digit(body[i])) ++i, ++mantissa_digits;
  }
  if (mantissa_digits == 0) return false;
  if (i == body.size()) return true;
  if (body[i] != 'e' && body[i] != 'E') return false;
  ++i;
  if (i < body.size() && (body[i] == '+' || body[i] == '-')) ++i;
  std::size_t exponent_digits = 0;
  while (i < body.size() && is_ascii_digit(body[i])) ++i, ++exponent_digits;
  return exponent_digits > 0 && i == body.size();
}

}  // namespace

std::optional<std::int32_t> parse_integer_literal(std::string_view text) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == text.size()) return std::nullopt;
  // Past this bound no further digit can bring the value back into range.
  constexpr std::int64_t kBeyond = std::int64_t{1} << 32;
  std::int64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    if (!is_ascii_digit(text[i])) return std::nullopt;
    magnitude = std::min(magnitude * 10 + (text[i] - '0'), kBeyond);
  }
  std::int64_t value = negative ? -magnitude : magnitude;
  if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(value);
}

std::optional<double> parse_float_literal(std::string_view text) {
  bool negative = false;
  std::string_view body = text;
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
    negative = body[0] == '-';
    body.remove_prefix(1);
  }
  const double sign = negative ? -1.0 : 1.0;
  if (equals_ignoring_ascii_case(body, "inf") || equals_ignoring_ascii_case(body, "infinity")) {
    return sign * std::numeric_limits<double>::infinity();
  }
  if (equals_ignoring_ascii_case(body, "nan")) return std::numeric_limits<double>::quiet_NaN();
  if (!is_decimal_literal(body)) return std::nullopt;

  double value = 0.0;
  auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value, std::chars_format::general);
  if (ec == std::errc::result_out_of_range) {
    value = leading_decimal_exponent(body.data(), body.data() + body.size()) > 0
                ? std::numeric_limits<double>::infinity()
                : 0.0;
  } else if (ec != std::errc() || end != body.data() + body.size()) {
    return std::nullopt;
  }
  return sign * value;
}

std::optional<bool> parse_boolean_word(std::string_view text) {
  // Lower-casing ASCII alone decides the table: of the code points above
  // U+007F only U+0130 and U+212A lower-case to something holding an ASCII
  // letter (i and k), and neither letter occurs in any of the words.
  for (std::string_view word : {"true", "yes", "t", "y", "1"}) {
    if (equals_ignoring_ascii_case(text, word)) return true;
  }
  for (std::string_view word : {"false", "no", "f", "n", "0", ""}) {
    if (equals_ignoring_ascii_case(text, word)) return false;
  }
  return std::nullopt;
}

}  // namespace mendora
