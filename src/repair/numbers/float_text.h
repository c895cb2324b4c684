// Decimal text to double and back, in the forms JSON numbers take here:
// correctly rounded reading, and the shortest round-trip digits laid out in
// fixed notation for moderate exponents and scientific notation otherwise.
#pragma once

#include <cstddef>

namespace mendora {

enum class FloatParse { Ok, Overflow };

// `first..last` must be a JSON number text. A magnitude too small for a
// double reads as zero of the text's sign; one too large is Overflow and
// leaves `out` alone.
FloatParse parse_json_float(const char* first, const char* last, double& out);

// The decimal exponent of the first significant digit of a decimal number
// text (an optional minus, digits with an optional point, an optional
// exponent) whose value is not zero: 3 for 1234.5, -2 for 0.012e0, 401 for
// 1.5e400. Saturated far beyond any double's range, so its sign tells an
// overflow from an underflow.
long long leading_decimal_exponent(const char* first, const char* last);

// The room format_json_float needs at `out`: its longest text is 25 bytes,
// but it copies digits in whole blocks that may reach past the text's end.
inline constexpr std::size_t kFloatTextCapacity = 48;

// Writes the text of `v` at `out` (kFloatTextCapacity bytes available) and
// returns the end: 0.0, -0.0, 12.5, 100000.0, 0.00001, 1e+16, 1.2345e-7.
// Not-finite values, which the reader never yields, are written null.
char* format_json_float(double v, char* out);

}  // namespace mendora
