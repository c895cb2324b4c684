// Message texts that carry a value.
#include "schema/messages.h"

#include <cmath>
#include <cstdint>

#include "repair/json/json_writer.h"
#include "schema/value_debug.h"

namespace mendora::schema_messages {

// Builds message texts that carry a value by appending fixed words and the value to one string,
// which is then returned. JSON values go through append_value_debug_text and numbers through
// append_json_number, while names, targets and candidate texts are copied in byte for byte.
std::string unknown_type(std::string_view type) {
  std::string out = "Unknown schema type: ";
  out += type;
  return out;
}

std::string cannot_convert(const JsonValue& value, std::string_view target) {
  std::string out = "Cannot convert ";
  append_value_debug_text(out, value);
  out += " to ";
  out += target;
  return out;
}

std::string cannot_parse(std::string_view text, std::string_view target) {
  std::string out = "Cannot parse '";
  out += text;
  out += "' as ";
  out += target;
  return out;
}

std::string integer_out_of_range(const JsonNumber& n) {
  std::string out = "Integer value ";
  append_json_number(out, n);
  out += " out of range for i32";
  return out;
}

std::string not_an_enum_value(std::string_view candidate, const std::vector<std::string>& values) {
  std::string out = "Value '";
  out += candidate;
  out += "' is not one of the allowed enum values: [";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out += ", ";
    // The separator goes before each entry but the first, so an empty list reads "[]".
    append_debug_quoted(out, values[i]);
  }
  out.push_back(']');
  return out;
}

std::string not_an_allowed_number(const JsonNumber& n, const std::vector<double>& numbers) {
  std::string out = "Value ";
  append_json_number(out, n);
  out += " is not one of the allowed values: [";
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    if (i > 0) out += ", ";
    // Whole numbers are shown as the integers they are, as a schema lists them.
    const double x = numbers[i];
    // The bound is 2^53, well inside the 64-bit range, so the cast below cannot overflow. NaN and
    // infinities fail the test and take the float branch. 3.0 is written from the signed integer
    // 3, 2.5 from the double.
    const bool whole = std::trunc(x) == x && std::fabs(x) < 9007199254740992.0;
    append_json_number(out, whole ? JsonNumber::from_signed(static_cast<std::int64_t>(x)) : JsonNumber::from_float(x));
  }
  out.push_back(']');
  return out;
}

}  // namespace mendora::schema_messages
