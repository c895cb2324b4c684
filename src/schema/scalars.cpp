// The per-kind scalar rules of schema coercion.
#include "schema/scalars.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "repair/json/json_writer.h"
#include "schema/literals.h"
#include "schema/messages.h"

namespace mendora {

namespace msg = schema_messages;

namespace {

// Turns a JSON value into a single scalar, or into the text explaining the refusal, by switching
// on the value's kind. Integers pass this range check before to_i32 narrows them. The two
// functions that take a schema's allowed numbers run the plain scalar rule first, hand its failure
// on unchanged, and only then test the result against the list.
bool fits_i32(const JsonNumber& n) {
  if (n.kind() == JsonNumber::Kind::Unsigned) {
    // The limit is widened to 64 bits rather than the value narrowed: 2147483647 passes and
    // 2147483648 is refused.
    return n.as_unsigned() <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
  }
  return n.as_signed() >= std::numeric_limits<std::int32_t>::min();
}

// Call only after fits_i32 has accepted the number, because the casts do no checking of their own.
std::int32_t to_i32(const JsonNumber& n) {
  return n.kind() == JsonNumber::Kind::Unsigned ? static_cast<std::int32_t>(n.as_unsigned())
                                                : static_cast<std::int32_t>(n.as_signed());
}

std::string number_text(const JsonNumber& n) {
  std::string out;
  append_json_number(out, n);
  return out;
}

}  // namespace

Result<std::int32_t, std::string> coerce_integer_scalar(const JsonValue& value) {
  switch (value.kind()) {
    case JsonKind::Bool:
      return value.as_bool() ? 1 : 0;
    case JsonKind::Number: {
      const JsonNumber& n = value.as_number();
      // This comes before the range check because fits_i32 and to_i32 read the number only as an
      // unsigned or signed integer.
      if (!n.is_integer()) return fail(msg::cannot_convert(value, "integer"));
      if (!fits_i32(n)) return fail(msg::integer_out_of_range(n));
      return to_i32(n);
    }
    case JsonKind::String: {
      std::optional<std::int32_t> parsed = parse_integer_literal(value.as_string());
      if (!parsed) return fail(msg::cannot_parse(value.as_string(), "integer"));
      return *parsed;
    }
    case JsonKind::Null:
    case JsonKind::Array:
    case JsonKind::Object:
      break;
  }
  return fail(msg::cannot_convert(value, "integer"));
}

Result<double, std::string> coerce_number_scalar(const JsonValue& value, NonFiniteLiterals non_finite) {
  switch (value.kind()) {
    case JsonKind::Bool:
      return value.as_bool() ? 1.0 : 0.0;
    case JsonKind::Number:
      return value.as_number().to_double();
    case JsonKind::String: {
      std::optional<double> parsed = parse_float_literal(value.as_string());
      // The non_finite choice governs string input only. A refused infinity or NaN gets the same
      // message as text that does not parse at all.
      if (!parsed || (non_finite == NonFiniteLiterals::Refuse && !std::isfinite(*parsed))) {
        return fail(msg::cannot_parse(value.as_string(), "number"));
      }
      return *parsed;
    }
    case JsonKind::Null:
    case JsonKind::Array:
    case JsonKind::Object:
      break;
  }
  return fail(msg::cannot_convert(value, "number"));
}

namespace {

// An empty list allows everything. Otherwise the match is exact, with no tolerance, and NaN never
// matches because it compares unequal even to itself. Integers arrive widened to double, which
// holds every 32-bit value exactly.
bool allowed(const Schema& schema, double x) {
  if (schema.numbers.empty()) return true;
  for (double n : schema.numbers) {
    if (n == x) return true;
  }
  return false;
}

}  // namespace

Result<std::int32_t, std::string> coerce_integer_value(const JsonValue& value, const Schema& schema) {
  Result<std::int32_t, std::string> n = coerce_integer_scalar(value);
  // The failure test must come first, since value() is meant for a successful result; a failure
  // returns here with its original message.
  if (!n || allowed(schema, n.value())) return n;
  // Built as a signed integer, so the message goes through the integer form of the number.
  return fail(msg::not_an_allowed_number(JsonNumber::from_signed(n.value()), schema.numbers));
}

Result<double, std::string> coerce_number_value(const JsonValue& value, const Schema& schema,
                                                NonFiniteLiterals non_finite) {
  Result<double, std::string> x = coerce_number_scalar(value, non_finite);
  if (!x || allowed(schema, x.value())) return x;
  return fail(msg::not_an_allowed_number(JsonNumber::from_float(x.value()), schema.numbers));
}

// Arrays and objects leave the switch and are serialised whole, so there is a string for each kind
// and no failure to report.
std::string coerce_string_scalar(const JsonValue& value) {
  switch (value.kind()) {
    case JsonKind::Null: return std::string();
    case JsonKind::Bool: return value.as_bool() ? "true" : "false";
    case JsonKind::Number: return number_text(value.as_number());
    case JsonKind::String: return value.as_string();
    case JsonKind::Array:
    case JsonKind::Object: break;
  }
  return to_json_text(value);
}

Result<bool, std::string> coerce_boolean_scalar(const JsonValue& value) {
  switch (value.kind()) {
    // Null counts as false here, whereas the integer and number rules refuse it.
    case JsonKind::Null:
      return false;
    case JsonKind::Bool:
      return value.as_bool();
    case JsonKind::Number:
      // Only zero is false, negative zero included; 0.5 and -1 are both true.
      return value.as_number().to_double() != 0.0;
    case JsonKind::String: {
      std::optional<bool> word = parse_boolean_word(value.as_string());
      if (!word) return fail(msg::cannot_parse(value.as_string(), "boolean"));
      return *word;
    }
    case JsonKind::Array:
    case JsonKind::Object:
      break;
  }
  return fail(msg::cannot_convert(value, "boolean"));
}

// Reduces the value to a candidate text, then searches the schema's values for it. A boolean true
// can therefore match an enum value spelled "true". Case matters, so "Red" does not match "red",
// and an empty list refuses every candidate.
Result<std::string, std::string> coerce_to_enum(const JsonValue& value, const Schema& schema) {
  std::string candidate;
  switch (value.kind()) {
    case JsonKind::Bool: candidate = value.as_bool() ? "true" : "false"; break;
    case JsonKind::Number: candidate = number_text(value.as_number()); break;
    case JsonKind::String: candidate = value.as_string(); break;
    case JsonKind::Null:
    case JsonKind::Array:
    case JsonKind::Object: return fail(msg::cannot_convert(value, "enum value"));
  }
  // Inside this loop the name allowed is the current enum value and hides the function of the same
  // name above.
  for (const std::string& allowed : schema.values) {
    if (allowed == candidate) return candidate;
  }
  return fail(msg::not_an_enum_value(candidate, schema.values));
}

}  // namespace mendora
