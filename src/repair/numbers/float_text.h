// Decimal text to double and back, in the forms JSON numbers take here:
// correctly rounded reading, and the shortest round-trip digits laid out in
// fixed notation for moderate exponents and scientific notation otherwise.
#pragma once

#include <cstddef>
#include <cstdint>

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

// Whether format_json_float writes exactly first..last for the value that
// text reads as, told from the text alone. The text is a JSON number of
// int_digits integer digits after an optional minus, fraction_digits after
// a point (0 without one) and an optional exponent part of value exponent;
// digits is its integer and fraction digits as one integer. Decided only for
// texts of at most 15 significant digits in the range of normal doubles:
// no two such decimals read as the same double, so the shortest digits of
// the value are the text's own whenever the text cannot lie exactly halfway
// between two doubles (checked), and the layout is then the only question.
// Answers false for everything else, which the writer formats as usual.
bool is_written_float_text(const char* first, const char* last, std::uint64_t digits, std::size_t int_digits,
                           std::size_t fraction_digits, long long exponent);

}  // namespace mendora
