/*
 * Checks decimal_to_double, which turns a mantissa and a power of ten into a double or declines,
 * against std::from_chars on the same decimal. Chosen decimals, decimals that must be declined,
 * random ones and ones next to doubles or midpoints have a test case each. The two bulk cases feed
 * an Agreement, which tallies the outcomes so that a few assertions at the end cover the whole
 * run. The last case tests the helpers that pack eight ASCII digits in a 64-bit word.
 */
#include <doctest/doctest.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "repair/numbers/decimal_to_double.h"
#include "repair/numbers/eight_digits.h"

using namespace mendora;

namespace {

// Bit patterns tell -0.0 from 0.0, which == on doubles takes as equal.
std::uint64_t bits_of(double v) {
  std::uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

// The oracle: the standard library's correctly rounded reading of the same
// decimal, written as "[-]<mantissa>e<exponent>".
bool oracle(std::uint64_t mantissa, int exponent, bool negative, double& out) {
  const std::string text = (negative ? "-" : "") + std::to_string(mantissa) + "e" + std::to_string(exponent);
  // False means from_chars reported an error, such as a decimal out of double's range; out then
  // holds no reading to compare with.
  return std::from_chars(text.data(), text.data() + text.size(), out).ec == std::errc();
}

// Over many decimals one assertion: the fast path, where it decides, agrees
// with the oracle to the bit; counts what it decided and what it got wrong.
struct Agreement {
  long long decided = 0;
  long long wrong = 0;
  std::string first_wrong;
  void check(std::uint64_t mantissa, int exponent, bool negative) {
    double fast = 0.0, exact = 0.0;
    // A decline counts as neither decided nor wrong, so a function that declined everything would
    // show no wrong answers; that is why the callers check decided as well.
    if (!decimal_to_double(mantissa, exponent, negative, fast)) return;
    ++decided;
    // A decided decimal that the oracle cannot read falls through and counts as wrong too.
    if (oracle(mantissa, exponent, negative, exact) && bits_of(fast) == bits_of(exact)) return;
    if (wrong++ == 0) first_wrong = (negative ? "-" : "") + std::to_string(mantissa) + "e" + std::to_string(exponent);
  }
};

// Draws the digit count first, 1 to 19, then a value below that power of ten, so short mantissas
// come up about as often as long ones. The largest limit, 10^19, still fits in 64 unsigned bits.
std::uint64_t random_mantissa(std::mt19937_64& rng) {
  const int digits = 1 + static_cast<int>(rng() % 19);
  std::uint64_t limit = 1;
  for (int i = 0; i < digits; ++i) limit *= 10;
  return rng() % limit;
}

}  // namespace

TEST_CASE("decimal_to_double rounds like the exact reading on chosen decimals") {
  struct Case {
    std::uint64_t mantissa;
    int exponent;
  };
  const Case cases[] = {
      {1, 0},                     {0, 0},
      {0, 400},                   {9007199254740993ULL, 0},  // 2^53 + 1: halfway, to even
      {9007199254740995ULL, 0},   // halfway, up to even
      {9007199254740993ULL, 1},   {90071992547409930ULL, -1},
      {2251799813685248ULL, -4},  // exact 2^51 / 10^4 area
      {7205759403792794ULL, -1},  {17976931348623157ULL, 292},  // the largest double
      {22250738585072014ULL, -324},                              // the smallest normal
      {49406564584124654ULL, -340},                              // a subnormal: undecided
      {18446744073709551615ULL, 0},  {18446744073709551615ULL, 289},
      {1, 308},                   {1, -307},
      {123456789012345678ULL, -5}, {5, -324},
      {1, 23},                    {3, 23},
      {11, 22},                   {4503599627370497ULL, -1},
      {1, -342},                  {1, 309},
  };
  for (const Case& c : cases) {
    for (bool negative : {false, true}) {
      double fast = 0.0, exact = 0.0;
      if (!decimal_to_double(c.mantissa, c.exponent, negative, fast)) continue;
      INFO("decimal: " << c.mantissa << "e" << c.exponent);
      if (c.mantissa == 0) {
        // A zero that is decided must carry the sign asked for, even at {0, 400}, whose exponent
        // alone is beyond double's range.
        CHECK(bits_of(fast) == bits_of(negative ? -0.0 : 0.0));
      } else {
        REQUIRE(oracle(c.mantissa, c.exponent, negative, exact));
        CHECK(bits_of(fast) == bits_of(exact));
      }
    }
  }
}

TEST_CASE("decimal_to_double declines what it cannot round as a normal double") {
  // Too large (1e309 and 17976931348623159e292, which rounds past the largest double), too small
  // (1e-343, 1e-400), and 49406564584124654e-340, about 4.9e-324, which only a subnormal could
  // hold.
  const struct {
    std::uint64_t mantissa;
    int exponent;
  } declined[] = {{1, 309}, {1, -343}, {49406564584124654ULL, -340}, {17976931348623159ULL, 292}, {1, -400}};
  for (const auto& c : declined) {
    // A marker value: a decline must leave out as it was.
    double out = 42.0;
    INFO("decimal: " << c.mantissa << "e" << c.exponent);
    CHECK_FALSE(decimal_to_double(c.mantissa, c.exponent, false, out));
    CHECK(out == 42.0);
  }
}

TEST_CASE("decimal_to_double agrees with the exact reading on random decimals") {
  std::mt19937_64 rng(20261217);
  Agreement agreement;
  constexpr int kCount = 1000000;
  for (int i = 0; i < kCount; ++i) {
    const std::uint64_t mantissa = random_mantissa(rng);
    // From -360 to 339, past both ends of double's range, so declines come up as well as answers.
    const int exponent = static_cast<int>(rng() % 700) - 360;
    agreement.check(mantissa, exponent, (rng() & 1) != 0);
  }
  INFO("first wrong: " << agreement.first_wrong);
  CHECK(agreement.wrong == 0);
  // Most random decimals land in the normal range and are decided here.
  CHECK(agreement.decided > kCount / 2);
}

TEST_CASE("decimal_to_double agrees with the exact reading next to doubles and their midpoints") {
  // 17 to 19 significant digits around random doubles and around the
  // midpoints between neighbours: the decimals hardest to round.
  std::mt19937_64 rng(0x4e7a45a);
  Agreement agreement;
  for (int i = 0; i < 300000; ++i) {
    double v;
    const std::uint64_t b = rng() & 0x7FFFFFFFFFFFFFFFULL;
    std::memcpy(&v, &b, sizeof v);
    // The negated test also drops NaN, which compares false with everything. NaN and infinity must
    // go, since their text has no 'e' for the loop below to stop at.
    if (!(v > 0) || v > 1.7e308) continue;
    char text[64];
    const int precision = 16 + static_cast<int>(rng() % 3);
    const auto end = std::to_chars(text, text + sizeof text, v, std::chars_format::scientific, precision).ptr;
    // d.ddd...e±x to mantissa and exponent.
    std::uint64_t mantissa = 0;
    int fraction = 0;
    const char* p = text;
    for (; *p != 'e'; ++p) {
      if (*p == '.') continue;
      mantissa = mantissa * 10 + static_cast<unsigned>(*p - '0');
      ++fraction;
    }
    // fraction counts the digit before the point too, hence the minus 1. With three digits,
    // 1.25e+02 gives mantissa 125, fraction 3 and exponent 2 - 2 = 0.
    const int exponent = std::stoi(std::string(static_cast<const char*>(p + 1), static_cast<const char*>(end))) - (fraction - 1);
    for (std::uint64_t nudge : {mantissa - 1, mantissa, mantissa + 1, mantissa * 10 + 5}) {
      agreement.check(nudge, nudge == mantissa * 10 + 5 ? exponent - 1 : exponent, false);
    }
  }
  INFO("first wrong: " << agreement.first_wrong);
  CHECK(agreement.wrong == 0);
  CHECK(agreement.decided > 0);
}

TEST_CASE("eight digits convert both ways, and anything else is refused") {
  if (!kEightDigitWords) return;
  // '/' and ':' are the characters just below '0' and just above '9'. The \x80 has a literal of
  // its own because a hex escape would otherwise take in the digits after it.
  const struct {
    const char* text;
    bool digits;
    std::uint32_t value;
  } cases[] = {
      {"00000000", true, 0},         {"12345678", true, 12345678}, {"99999999", true, 99999999},
      {"10000001", true, 10000001},  {"1234567.", false, 0},       {"/2345678", false, 0},
      {"12:45678", false, 0},        {"1234567e", false, 0},       {"\x80" "2345678", false, 0},
      {"1234 678", false, 0},
  };
  for (const auto& c : cases) {
    INFO("text: " << c.text);
    const std::uint64_t word = load_eight_bytes(c.text);
    CHECK(is_eight_digits(word) == c.digits);
    if (c.digits) CHECK(eight_digits_value(word) == c.value);
  }
  // Random runs of eight digits: one assertion over all of them.
  std::mt19937_64 rng(8);
  long wrong = 0;
  std::string first_wrong;
  for (int i = 0; i < 100000; ++i) {
    char text[9];
    std::snprintf(text, sizeof text, "%08u", static_cast<unsigned>(rng() % 100000000));
    const std::uint64_t word = load_eight_bytes(text);
    const std::uint64_t values = eight_digit_values(static_cast<std::uint32_t>(std::stoul(text)));
    const std::string digits(text);
    // For "00012300" the first nonzero digit is at 3 and the last at 5, so 3 leading and 7 - 5 = 2
    // trailing zeros. All zeros is left out because the two searches would find nothing.
    const bool right =
        is_eight_digits(word) && eight_digits_value(word) == std::stoul(text) && values + kAsciiZeros == word &&
        (values == 0 || (leading_zero_digits(values) == static_cast<int>(digits.find_first_not_of('0')) &&
                         trailing_zero_digits(values) == static_cast<int>(7 - digits.find_last_not_of('0'))));
    if (!right && wrong++ == 0) first_wrong = digits;
  }
  INFO("first wrong: " << first_wrong);
  CHECK(wrong == 0);
}
