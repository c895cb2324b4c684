// Decimal text to double and back for JSON numbers.
//
// Both directions rest on the standard library's <charconv>: from_chars is
// correctly rounded and to_chars without a precision gives the shortest
// digits that read back exactly. What is added here is the decision between
// overflow and underflow, and the fixed layout of the written digits.
#include "repair/float_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <system_error>

#include "repair/ascii.h"

namespace mendora {

namespace {

// Exponents beyond this are all the same to the overflow/underflow decision;
// saturating keeps absurdly long exponent texts from wrapping around.
constexpr long long kExponentSaturation = 1000000000000LL;

char* append_digits(char* out, const char* digits, int count) {
  std::memcpy(out, digits, static_cast<std::size_t>(count));
  return out + count;
}

char* append_zeros(char* out, int count) {
  std::memset(out, '0', static_cast<std::size_t>(count));
  return out + count;
}

}  // namespace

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

  // The shortest digits come as d[.ddd]e±XX; take them apart.
  char sci[kFloatTextCapacity];
  char* sci_end = std::to_chars(sci, sci + sizeof sci, v, std::chars_format::scientific).ptr;
  char digits[20];
  int n = 0;
  const char* s = sci;
  digits[n++] = *s++;
  if (*s == '.') {
    for (++s; *s != 'e'; ++s) digits[n++] = *s;
  }
  ++s;  // 'e'
  const bool negative_exponent = *s++ == '-';
  int e = 0;
  for (; s < sci_end; ++s) e = e * 10 + (*s - '0');
  if (negative_exponent) e = -e;

  if (e >= -5 && e <= 15) {
    if (e >= n - 1) {
      out = append_digits(out, digits, n);
      out = append_zeros(out, e - n + 1);
      std::memcpy(out, ".0", 2);
      return out + 2;
    }
    if (e >= 0) {
      out = append_digits(out, digits, e + 1);
      *out++ = '.';
      return append_digits(out, digits + e + 1, n - e - 1);
    }
    *out++ = '0';
    *out++ = '.';
    out = append_zeros(out, -e - 1);
    return append_digits(out, digits, n);
  }

  *out++ = digits[0];
  if (n > 1) {
    *out++ = '.';
    out = append_digits(out, digits + 1, n - 1);
  }
  *out++ = 'e';
  *out++ = e < 0 ? '-' : '+';
  return std::to_chars(out, out + 4, e < 0 ? -e : e).ptr;
}

}  // namespace mendora
