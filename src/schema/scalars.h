// The scalar rules of schema coercion, shared by the JSON coercion and the
// conversion to R: each takes a value and gives the scalar of its kind or
// the message text of the refusal. A null value gets the JSON road's
// treatment here; the conversion to R settles nulls before calling these.
#pragma once

#include <cstdint>
#include <string>

#include "repair/json/json_value.h"
#include "repair/base/result.h"
#include "schema/model.h"

namespace mendora {

// boolean -> 1/0; integer number in 32-bit range -> itself; other integers
// "Integer value {n} out of range for i32"; string -> integer literal or
// "Cannot parse '{s}' as integer"; float, null, array, object ->
// "Cannot convert {debug} to integer".
Result<std::int32_t, std::string> coerce_integer_scalar(const JsonValue& value);

enum class NonFiniteLiterals { Refuse, Accept };

// boolean -> 1.0/0.0; number -> nearest double; string -> float literal (a
// non-finite value only if `non_finite` accepts it) or "Cannot parse '{s}'
// as number"; null, array, object -> "Cannot convert {debug} to number".
Result<double, std::string> coerce_number_scalar(const JsonValue& value, NonFiniteLiterals non_finite);

// Never fails: null -> "", boolean -> true/false, number -> its JSON text,
// string -> itself, array/object -> compact JSON text.
std::string coerce_string_scalar(const JsonValue& value);

// coerce_integer_scalar, then, for a node that names its allowed numbers,
// "Value {n} is not one of the allowed values: [...]" for any other.
Result<std::int32_t, std::string> coerce_integer_value(const JsonValue& value, const Schema& schema);

// coerce_number_scalar with the same check of the allowed numbers.
Result<double, std::string> coerce_number_value(const JsonValue& value, const Schema& schema,
                                                NonFiniteLiterals non_finite);

// null -> false; boolean -> itself; number -> not zero; string -> the
// boolean word table or "Cannot parse '{s}' as boolean"; array, object ->
// "Cannot convert {debug} to boolean".
Result<bool, std::string> coerce_boolean_scalar(const JsonValue& value);

// The enum step: the candidate text (boolean word, number JSON text, string)
// if it equals one of `schema.values` byte for byte; otherwise "Value
// '{candidate}' is not one of the allowed enum values: [...]". Null, array,
// object -> "Cannot convert {debug} to enum value".
Result<std::string, std::string> coerce_to_enum(const JsonValue& value, const Schema& schema);

}  // namespace mendora
