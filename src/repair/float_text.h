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

// Enough room for any text format_json_float writes.
inline constexpr std::size_t kFloatTextCapacity = 32;

// Writes the text of `v` at `out` (kFloatTextCapacity bytes available) and
// returns the end: 0.0, -0.0, 12.5, 100000.0, 0.00001, 1e+16, 1.2345e-7.
// Not-finite values, which the reader never yields, are written null.
char* format_json_float(double v, char* out);

}  // namespace mendora
