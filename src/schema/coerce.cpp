// validate_and_coerce: the schema and the value walked together into a new
// value. The walk descends only where the value itself nests, so its depth
// is bounded by the value's (which the reader limits), not the schema's.
#include "schema/coerce.h"

#include <cmath>
#include <cstdint>
#include <utility>

#include "schema/messages.h"
#include "schema/scalars.h"

namespace mendora {

namespace msg = schema_messages;

namespace {

JsonValue integer_value(std::int32_t v) {
  if (v >= 0) return JsonValue::number(JsonNumber::from_unsigned(static_cast<std::uint64_t>(v)));
  return JsonValue::number(JsonNumber::from_signed(v));
}

// What a missing required field gets: its default as the kind's value, or
// null. The default is put in as it stands, not walked.
JsonValue missing_field_value(const Schema& field) {
  switch (field.kind) {
    case SchemaKind::Integer:
      if (field.integer_default) return integer_value(*field.integer_default);
      break;
    case SchemaKind::Number:
    case SchemaKind::Timestamp:
      if (field.number_default && std::isfinite(*field.number_default)) {
        return JsonValue::number(JsonNumber::from_float(*field.number_default));
      }
      break;
    case SchemaKind::String:
    case SchemaKind::Enum:
    case SchemaKind::Date:
      if (field.text_default) return JsonValue::string(*field.text_default);
      break;
    case SchemaKind::Boolean:
      if (field.boolean_default) return JsonValue::boolean(*field.boolean_default);
      break;
    case SchemaKind::Array:
    case SchemaKind::Object:
    case SchemaKind::Any:
      break;
  }
  return JsonValue::null();
}

constexpr const char* kInterrupted = "interrupted";

// Counts the values walked (each stands for a few bytes of text) for the
// interrupt checkpoint.
struct Progress {
  InterruptCheckpoint checkpoint;
  std::size_t values = 0;
  bool stop() { return checkpoint.stop_at(++values * 8); }
};

Result<JsonValue, std::string> coerce(const Schema& schema, const JsonValue& value, Progress& progress);

Result<JsonValue, std::string> coerce_array(const Schema& schema, const JsonValue& value, Progress& progress) {
  if (value.kind() != JsonKind::Array) return fail(std::string(msg::kExpectedArray));
  const JsonArray& elements = value.as_array();
  JsonArray out;
  out.reserve(elements.size());
  for (const JsonValue& element : elements) {
    Result<JsonValue, std::string> coerced = coerce(*schema.items, element, progress);
    if (!coerced) return coerced;
    out.push_back(std::move(coerced).value());
  }
  return JsonValue::array(std::move(out));
}

Result<JsonValue, std::string> coerce_object(const Schema& schema, const JsonValue& value, Progress& progress) {
  if (value.kind() != JsonKind::Object) return fail(std::string(msg::kExpectedObject));
  JsonObject out;
  out.reserve(schema.fields.size());
  for (const SchemaFields::Field& field : schema.fields) {
    const JsonValue* member = value.find(field.name);
    if (member != nullptr) {
      Result<JsonValue, std::string> coerced = coerce(*field.schema, *member, progress);
      if (!coerced) return coerced;
      out.push_back(JsonMember{field.name, std::move(coerced).value()});
    } else if (field.schema->required) {
      out.push_back(JsonMember{field.name, missing_field_value(*field.schema)});
    }
  }
  // Field names are unique, so sorting is all the object needs.
  return JsonValue::object(std::move(out));
}

template <typename T, typename Make>
Result<JsonValue, std::string> lift(Result<T, std::string> r, Make make) {
  if (!r) return fail(r.error());
  return make(std::move(r).value());
}

Result<JsonValue, std::string> coerce(const Schema& schema, const JsonValue& value, Progress& progress) {
  if (progress.stop()) return fail(std::string(kInterrupted));
  switch (schema.kind) {
    case SchemaKind::Integer:
      return lift(coerce_integer_value(value, schema), integer_value);
    case SchemaKind::Number:
      return lift(coerce_number_value(value, schema, NonFiniteLiterals::Refuse),
                  [](double d) { return JsonValue::number(JsonNumber::from_float(d)); });
    case SchemaKind::String:
      return JsonValue::string(coerce_string_scalar(value));
    case SchemaKind::Boolean:
      return lift(coerce_boolean_scalar(value), JsonValue::boolean);
    case SchemaKind::Enum:
      return lift(coerce_to_enum(value, schema), JsonValue::string);
    case SchemaKind::Date:
    case SchemaKind::Timestamp:
    case SchemaKind::Any:
      return value;
    case SchemaKind::Array:
      return coerce_array(schema, value, progress);
    case SchemaKind::Object:
      return coerce_object(schema, value, progress);
  }
  return value;
}

}  // namespace

Result<JsonValue, std::string> validate_and_coerce(const Schema& schema, const JsonValue& value,
                                                   const InterruptPoll& poll) {
  Progress progress{InterruptCheckpoint(poll)};
  return coerce(schema, value, progress);
}

}  // namespace mendora
