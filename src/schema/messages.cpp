// Message texts that carry a value.
#include "schema/messages.h"

#include "repair/json_writer.h"
#include "schema/value_debug.h"

namespace mendora::schema_messages {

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
    append_debug_quoted(out, values[i]);
  }
  out.push_back(']');
  return out;
}

}  // namespace mendora::schema_messages
