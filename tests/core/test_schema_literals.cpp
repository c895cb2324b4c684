/*
 * Tests the three parsers that turn text into an integer, a float or a boolean. They read the
 * string as a whole, without trimming, and return an empty optional for anything else, so a
 * refusal cannot be mistaken for zero or false.
 */
#include <doctest/doctest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "schema/literals.h"

using namespace mendora;

// Leading zeros and a single sign are fine. Overflow gives no value instead of a clamped one,
// including for digits too many for 64 bits.
TEST_CASE("integer literals: whole string, sign, digits, 32-bit range") {
  struct Case {
    const char* text;
    std::optional<std::int32_t> value;
  };
  const Case cases[] = {
      {"42", 42},
      {"+7", 7},
      {"-0", 0},
      {"007", 7},
      {"-2147483648", std::numeric_limits<std::int32_t>::min()},
      {"2147483647", 2147483647},
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"99999999999999999999999999", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {" 42", std::nullopt},
      {"42 ", std::nullopt},
      {"4.0", std::nullopt},
      {"1e3", std::nullopt},
      {"1_000", std::nullopt},
      {"+-1", std::nullopt},
      {"\xd9\xa3", std::nullopt},  // an Arabic-Indic digit is no ASCII digit
  };
  for (const Case& c : cases) {
    CAPTURE(c.text);
    CHECK(parse_integer_literal(c.text) == c.value);
  }
}

// Unlike integers, overflow here is a value: "1e400" gives infinity. Exponents too long for a
// 64-bit integer must still work, and a zero mantissa stays 0 whatever the exponent. One side of
// the point may lack digits, but not both.
TEST_CASE("float literals: decimal forms and the three words") {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* text;
    std::optional<double> value;
  };
  const Case cases[] = {
      {"1e3", 1000.0},
      {"1E+3", 1000.0},
      {"-2.5", -2.5},
      {"+.5", 0.5},
      {"5.", 5.0},
      {"5.e2", 500.0},
      {"007.25", 7.25},
      {"0.1", 0.1},
      {"1e400", inf},
      {"-1e400", -inf},
      {"1e-400", 0.0},
      {"1e99999999999999999999999", inf},
      {"0e99999999999999999999999", 0.0},
      {"0.000000000000000000000000000000000000001e999999999999999", inf},
      {"inf", inf},
      {"-Infinity", -inf},
      {"INF", inf},
      {".", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"e5", std::nullopt},
      {"1e", std::nullopt},
      {"1e+", std::nullopt},
      {"1.2.3", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"0x10", std::nullopt},
      {"infinit", std::nullopt},
      {"infinityy", std::nullopt},
      {"abc", std::nullopt},
      {"--1", std::nullopt},
  };
  for (const Case& c : cases) {
    CAPTURE(c.text);
    CHECK(parse_float_literal(c.text) == c.value);
  }
  // NaN compares unequal to itself and -0.0 compares equal to 0.0, so neither can be checked by
  // the table's comparison.
  CHECK(std::isnan(*parse_float_literal("NaN")));
  CHECK(std::isnan(*parse_float_literal("-nan")));
  CHECK(std::signbit(*parse_float_literal("-0")));
  // Correct rounding on a halfway case beyond 17 digits.
  CHECK(*parse_float_literal("9007199254740993") == 9007199254740992.0);
  // 9007199254740993 is 2^53 + 1, halfway between two doubles, and the tie goes to the even one,
  // ...992. The tiny tail lifts it above halfway, so the result must be ...994; dropping late
  // digits would lose that.
  CHECK(*parse_float_literal("9007199254740993.0000000000000000001") == 9007199254740994.0);
}

// The empty string counts as false, not as a refusal. Of the digits tried, "1" and "0" are words
// and "2" is not.
TEST_CASE("boolean words after lower-casing, without trimming") {
  struct Case {
    const char* text;
    std::optional<bool> value;
  };
  const Case cases[] = {
      {"true", true}, {"YES", true},     {"Y", true},          {"t", true},      {"1", true},
      {"FaLsE", false}, {"no", false},   {"F", false},         {"n", false},     {"0", false},
      {"", false},    {"On", std::nullopt}, {" yes", std::nullopt}, {"2", std::nullopt},
      {"tru", std::nullopt}, {"\xc4\xb0", std::nullopt},  // U+0130 lower-cases to i + a dot
      {"\xe2\x84\xaa", std::nullopt},                      // the Kelvin sign lower-cases to k
  };
  for (const Case& c : cases) {
    CAPTURE(c.text);
    CHECK(parse_boolean_word(c.text) == c.value);
  }
}
