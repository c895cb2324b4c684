// The whole-string number grammars that schema coercion accepts from texts.
// Both the JSON coercion and the conversion to R read strings with these;
// they differ only in what they do with a non-finite float.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace mendora {

// An optional + or -, then one or more ASCII digits, nothing else; leading
// zeros allowed, -0 is 0. Empty if the text is no literal or the value lies
// outside the signed 32-bit range.
std::optional<std::int32_t> parse_integer_literal(std::string_view text);

// An optional sign, then digits with at most one decimal point and at least
// one digit beside it, then optionally e/E, an optional sign and digits; or,
// after the optional sign, inf, infinity or nan in any letter case. No
// spaces anywhere. The value is correctly rounded: overflow gives an
// infinity, underflow zero, the words their non-finite values. Empty if the
// text is no literal.
std::optional<double> parse_float_literal(std::string_view text);

// The words of the boolean table, compared after full Unicode lower-casing
// without trimming: true, yes, t, y, 1 give true; false, no, f, n, 0 and the
// empty text give false; anything else is empty.
std::optional<bool> parse_boolean_word(std::string_view text);

}  // namespace mendora
