/*
 * Checks shortest_decimal and format_json_float against std::to_chars, whose scientific form
 * without a precision gives the shortest digits that read back as the same double. A value is
 * tested twice: its digits and exponent against the oracle's, then its written text against a
 * layout built here from the oracle's digits. Edge values get an assertion each, while the random
 * runs gather their failures in Mismatches and assert once at the end.
 */
#include <doctest/doctest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "repair/numbers/float_text.h"
#include "repair/numbers/shortest_digits.h"

using namespace mendora;

namespace {

double from_bits(std::uint64_t b) {
  double v;
  std::memcpy(&v, &b, sizeof v);
  return v;
}

struct Scientific {
  std::string digits;  // no trailing zeros
  int exponent;        // of the first digit
};

// The oracle: the standard library's shortest round-trip digits.
Scientific reference_scientific(double v) {
  char text[64];
  const char* end = std::to_chars(text, text + sizeof text, v, std::chars_format::scientific).ptr;
  Scientific r;
  const char* p = text;
  for (; *p != 'e'; ++p) {
    if (*p != '.') r.digits += *p;
  }
  r.exponent = std::stoi(std::string(p + 1, end));
  return r;
}

// Brings a decimal to the oracle's form, so that equal values compare equal however digits and
// exponent are split. Digits 1200 with exponent -1 give -1 + 4 - 1 = 2 and then "12", that is
// 1.2e2.
Scientific scientific_of(ShortestDecimal d) {
  std::string digits = std::to_string(d.digits);
  // Must come before the zeros are dropped, as it needs the full digit count.
  int exponent = d.exponent + static_cast<int>(digits.size()) - 1;
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  return {digits, exponent};
}

// The layout the writer promises, from the oracle's digits: fixed notation
// for first-digit exponents -5..15, scientific otherwise.
std::string reference_text(double v) {
  if (!std::isfinite(v)) return "null";
  // signbit rather than v < 0, so that -0.0 keeps its minus.
  std::string sign = std::signbit(v) ? "-" : "";
  v = std::fabs(v);
  if (v == 0.0) return sign + "0.0";
  const Scientific s = reference_scientific(v);
  const int n = static_cast<int>(s.digits.size());
  const int e = s.exponent;
  // With digits "12", exponent 3 gives 1200.0, exponent 0 gives 1.2 and exponent -3 gives 0.0012.
  if (e >= -5 && e <= 15) {
    if (e >= n - 1) return sign + s.digits + std::string(static_cast<std::size_t>(e - n + 1), '0') + ".0";
    if (e >= 0) return sign + s.digits.substr(0, e + 1) + "." + s.digits.substr(e + 1);
    return sign + "0." + std::string(static_cast<std::size_t>(-e - 1), '0') + s.digits;
  }
  std::string text = sign + s.digits.substr(0, 1);
  // A single digit gets no point, so 1e16 is written 1e+16.
  if (n > 1) text += "." + s.digits.substr(1);
  return text + (e < 0 ? "e-" : "e+") + std::to_string(std::abs(e));
}

std::string written_text(double v) {
  char out[kFloatTextCapacity];
  return std::string(out, format_json_float(v, out));
}

// Whether v's shortest digits and written text are the oracle's.
bool matches_oracle(double v) {
  // Zero, NaN and the infinities are compared by their text alone.
  if (std::isfinite(v) && v != 0.0) {
    const Scientific fast = scientific_of(shortest_decimal(std::fabs(v)));
    const Scientific exact = reference_scientific(std::fabs(v));
    if (fast.digits != exact.digits || fast.exponent != exact.exponent) return false;
  }
  return written_text(v) == reference_text(v);
}

// Over many values one assertion: how many differ, and the first of them.
struct Mismatches {
  long count = 0;
  std::string first;
  void check(double v) {
    if (matches_oracle(v)) return;
    if (count++ == 0) first = reference_text(v) + " written as " + written_text(v);
  }
};

void check_against_oracle(double v) {
  INFO("value: " << reference_text(v) << " written as " << written_text(v));
  CHECK(matches_oracle(v));
}

std::vector<double> edge_values() {
  std::vector<double> values = {
      0.0, -0.0, 1.0, -1.0, 0.1, 0.2, 0.3, 1.0 / 3, 2.0 / 3, 5e-324, -5e-324, 1e-323,
      std::numeric_limits<double>::min(), std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(),
      std::nextafter(std::numeric_limits<double>::min(), 0.0), std::numeric_limits<double>::denorm_min() * 3,
      std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(),
      9007199254740992.0, 9007199254740993.0, 4503599627370496.5, 123456789012345678.0,
      1e15, 1e16, 9999999999999998.0, 999999999999999.9, 1e-5, 1e-6, 0.00001234, 0.000001234,
      2.5e-5, 9.99999e-6, 1.7976931348623157e308, 2.2250738585072014e-308, 4.9406564584124654e-324,
      -65.613616999999977, 0.5, 0.25, 100000.0, 12.5, 1.2345e-7,
  };
  // At the ends pow gives 0 or infinity, whose neighbours are the smallest subnormal and the
  // largest double, so the limits of the range are tested too.
  for (int e = -325; e <= 309; ++e) {
    const double p = std::pow(10.0, e);
    values.insert(values.end(), {p, std::nextafter(p, 0.0), std::nextafter(p, INFINITY)});
  }
  // From the smallest subnormal to the largest finite power of two. At most normal powers of two
  // the gap to the double below is half the gap above, so the decimals that read back as the value
  // do not lie evenly around it. At the top 3 * p overflows to infinity, which must be written as
  // null.
  for (int e = -1074; e <= 1023; ++e) {
    const double p = std::ldexp(1.0, e);
    values.insert(values.end(), {p, std::nextafter(p, 0.0), std::nextafter(p, INFINITY), 3 * p});
  }
  return values;
}

}  // namespace

TEST_CASE("format_json_float writes the oracle's shortest digits in its layout at the edges") {
  for (double v : edge_values()) {
    check_against_oracle(v);
    check_against_oracle(-v);
  }
}

TEST_CASE("format_json_float writes the oracle's shortest digits for random bit patterns") {
  std::mt19937_64 rng(0x16);
  Mismatches mismatches;
  // Raw patterns make each exponent field about equally likely, so tiny and huge values come up as
  // often as ordinary ones.
  for (int i = 0; i < 2000000; ++i) mismatches.check(from_bits(rng()));
  INFO("first: " << mismatches.first);
  CHECK(mismatches.count == 0);
}

TEST_CASE("format_json_float writes the oracle's shortest digits for short decimals") {
  // Decimals of few digits read back as doubles whose shortest text is that
  // decimal: the cases where a multiple of a higher power of ten must win.
  std::mt19937_64 rng(0x17);
  Mismatches mismatches;
  for (int i = 0; i < 500000; ++i) {
    const std::string text = std::to_string(rng() % 100000000) + "e" + std::to_string(static_cast<int>(rng() % 640) - 330);
    double v = 0.0;
    // Exponents run from -330 to 309, so some decimals lie outside double's range and leave no
    // value to test.
    if (std::from_chars(text.data(), text.data() + text.size(), v).ec != std::errc()) continue;
    mismatches.check(v);
  }
  INFO("first: " << mismatches.first);
  CHECK(mismatches.count == 0);
}
