// The fixed message texts of the schema subsystem: definition errors,
// coercion refusals, and the prefixes the entry points put before them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "repair/json/json_value.h"

namespace mendora::schema_messages {

// Prefixes added at the R boundary.
inline constexpr std::string_view kInvalidSchemaPrefix = "Invalid schema: ";
inline constexpr std::string_view kValidationFailedPrefix = "Schema validation failed: ";

// Building a schema from its R definition.
inline constexpr std::string_view kSchemaIsNull = "Schema cannot be NULL";
inline constexpr std::string_view kSchemaNotList = "Schema must be a list";
inline constexpr std::string_view kTypeMissing = "Schema must have a 'type' field";
inline constexpr std::string_view kTypeNotString = "Schema 'type' must be a string";
inline constexpr std::string_view kEnumValuesMissing = "Enum schema must have 'values' field";
inline constexpr std::string_view kEnumValuesNotText = "Enum 'values' must be a character vector";
inline constexpr std::string_view kNumberValuesNotNumbers =
    "The 'values' of an integer or number schema must be a numeric vector without NA";
inline constexpr std::string_view kArrayItemsMissing = "Array schema must have 'items' field";
inline constexpr std::string_view kObjectFieldsMissing = "Object schema must have 'fields' field";
inline constexpr std::string_view kObjectFieldsNotList = "Object 'fields' must be a list";
std::string unknown_type(std::string_view type);  // "Unknown schema type: {type}"

// The second line of "Invalid schema" when the definition is recognisably a
// schema of another language.
inline constexpr std::string_view kEllmerTypeHint =
    "An ellmer type is not a mendora schema: convert it with ellmer_schema(), as in schema = ellmer_schema(type).";
inline constexpr std::string_view kJsonSchemaTextHint =
    "JSON Schema text is not a mendora schema: read it with json_schema(), as in schema = json_schema(text).";

// Coercion of values.
inline constexpr std::string_view kExpectedArray = "Expected array";
inline constexpr std::string_view kExpectedObject = "Expected object for map schema";
// "Cannot convert {debug} to {target}"; target e.g. "integer", "enum value".
std::string cannot_convert(const JsonValue& value, std::string_view target);
// "Cannot parse '{text}' as {target}"
std::string cannot_parse(std::string_view text, std::string_view target);
// "Integer value {n} out of range for i32"
std::string integer_out_of_range(const JsonNumber& n);
// "Value '{candidate}' is not one of the allowed enum values: ["a", "b"]"
std::string not_an_enum_value(std::string_view candidate, const std::vector<std::string>& values);
// "Value {n} is not one of the allowed values: [1, 2, 3]"
std::string not_an_allowed_number(const JsonNumber& n, const std::vector<double>& numbers);

// Conversion to R objects under a schema.
inline constexpr std::string_view kNullNotAllowed = "Value is null but schema requires non-null";
// Each followed by the value debug text of what was found.
inline constexpr std::string_view kExpectedArrayGot = "Expected array, got ";
inline constexpr std::string_view kExpectedObjectGot = "Expected object, got ";
// "Error at array index {i}: {message}"
inline constexpr std::string_view kArrayIndexPrefix = "Error at array index ";
inline constexpr std::string_view kArrayIndexSeparator = ": ";

}  // namespace mendora::schema_messages
