// validate_and_coerce: the schema and the value walked together into a new
// value. The walk descends only where the value itself nests, so its depth
// is bounded by the value's (which the reader limits), not the schema's.
#include "schema/coerce.h"

#include <cmath>
#include <cstdint>
#include <utility>

#include "json_to_r/r_string_limits.h"
#include "schema/messages.h"
#include "schema/scalars.h"
#include "schema/value_debug.h"

namespace mendora {

namespace msg = schema_messages;

namespace {

// The sign is tested before the cast because converting a negative number to uint64 wraps: -1
// would become 18446744073709551615.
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
      // The schema builder drops only an NA default, so NaN or an infinity can get this far. JSON
      // has no number for either, so the field falls through to null.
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
  // Must stay the first member: validate_and_coerce initialises this struct by position with the
  // checkpoint alone, and the count then starts from its own 0.
  InterruptCheckpoint checkpoint;
  std::size_t values = 0;
  // Counts before asking, so the first value reports position 8 and the third 24. Call it once per
  // value, as coerce does, or the positions run ahead of the walk.
  bool stop() { return checkpoint.stop_at(++values * 8); }
};

Result<JsonValue, std::string> coerce(const Schema& schema, const JsonValue& value, Progress& progress);

Result<JsonValue, std::string> coerce_array(const Schema& schema, const JsonValue& value, Progress& progress) {
  if (value.kind() != JsonKind::Array) return fail(std::string(msg::kExpectedArray));
  const JsonArray& elements = value.as_array();
  JsonArray out;
  out.reserve(elements.size());
  for (const JsonValue& element : elements) {
    // Relies on items being set, which the schema builder ensures for each array node. An
    // interrupt comes back through the same failure return as a bad element, so either one ends
    // the whole walk.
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
  // Driving the loop from the schema rather than the value is what drops members the schema does
  // not name. With fields a and b, the value {b, c} yields b, plus a only if a is required.
  for (const SchemaFields::Field& field : schema.fields) {
    const JsonValue* member = value.find(field.name);
    if (member != nullptr) {
      Result<JsonValue, std::string> coerced = coerce(*field.schema, *member, progress);
      if (!coerced) return coerced;
      out.push_back(JsonMember{field.name, std::move(coerced).value()});
    } else if (field.schema->required) {
      // Only a required field is filled in this walk. An optional one stays out even when it has a
      // default, unlike in batch_object, which looks at the default first.
      out.push_back(JsonMember{field.name, missing_field_value(*field.schema)});
    }
  }
  // Field names are unique, so sorting is all the object needs.
  return JsonValue::object(std::move(out));
}

// Carries a failure message over unchanged and calls make only on success, so each scalar kind
// needs just its reader and the function that wraps the result as JSON.
template <typename T, typename Make>
Result<JsonValue, std::string> lift(Result<T, std::string> r, Make make) {
  if (!r) return fail(r.error());
  return make(std::move(r).value());
}

// The scalar kinds that read a value the same way in both walks.
Result<JsonValue, std::string> coerce_checked_scalar(const Schema& schema, const JsonValue& value) {
  switch (schema.kind) {
    case SchemaKind::Integer:
      return lift(coerce_integer_value(value, schema), integer_value);
    case SchemaKind::Number:
      return lift(coerce_number_value(value, schema, NonFiniteLiterals::Refuse),
                  [](double d) { return JsonValue::number(JsonNumber::from_float(d)); });
    case SchemaKind::Boolean:
      return lift(coerce_boolean_scalar(value), JsonValue::boolean);
    case SchemaKind::Enum:
      return lift(coerce_to_enum(value, schema), JsonValue::string);
    default:
      // Both walks send only the four kinds above here. A further kind sent here without its own
      // case would pass through unconverted and without an error.
      return value;
  }
}

Result<JsonValue, std::string> coerce(const Schema& schema, const JsonValue& value, Progress& progress) {
  if (progress.stop()) return fail(std::string(kInterrupted));
  // Null has no special treatment in this walk: it reaches the reader of its kind like other
  // values, whereas batch_coerce settles it beforehand.
  switch (schema.kind) {
    case SchemaKind::Integer:
    case SchemaKind::Number:
    case SchemaKind::Boolean:
    case SchemaKind::Enum:
      return coerce_checked_scalar(schema, value);
    case SchemaKind::String:
      return JsonValue::string(coerce_string_scalar(value));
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

// ---------------------------------------------------------------------------
// repair_json's rule. A failure is returned as its message; the path is built
// on the way back out, each level putting its step in front.

namespace {

constexpr std::string_view kMissingRequiredPrefix = "Missing required field '";

// Keeps two paths built in opposite directions. The path member grows on the way down and is cut
// back after each child, so a dated leaf can copy its full location. The failed path stays empty
// until a failure, then gains steps at its front: name, then [3].name, then reviews[3].name.
struct BatchWalk {
  std::string failed_path;  // filled on the way out of a failure
  std::vector<DatedLeaf> dated;
  std::string path;  // of the node being walked
};

std::string expected_got(std::string_view expected, const JsonValue& value) {
  std::string out(expected);
  append_value_debug_text(out, value);
  return out;
}

// A step put in front of the failed path on the way out.
void prepend_step(BatchWalk& walk, const std::string& step) { walk.failed_path = join_path(step, walk.failed_path); }

Result<JsonValue, std::string> batch_coerce(const Schema& schema, const JsonValue& value, BatchWalk& walk);

Result<JsonValue, std::string> batch_array(const Schema& schema, const JsonValue& value, BatchWalk& walk) {
  if (value.kind() != JsonKind::Array) return fail(expected_got(msg::kExpectedArrayGot, value));
  const JsonArray& elements = value.as_array();
  JsonArray out;
  out.reserve(elements.size());
  const std::size_t parent_length = walk.path.size();
  for (std::size_t i = 0; i < elements.size(); ++i) {
    const std::string step = index_step(i);
    walk.path.append(step);
    Result<JsonValue, std::string> coerced = batch_coerce(*schema.items, elements[i], walk);
    // Cut back before the outcome is tested, so the path is the array's own again on success and
    // failure alike. For example, tags[3] returns to tags at length 4.
    walk.path.resize(parent_length);
    if (!coerced) {
      prepend_step(walk, step);
      return coerced;
    }
    out.push_back(std::move(coerced).value());
  }
  return JsonValue::array(std::move(out));
}

Result<JsonValue, std::string> batch_object(const Schema& schema, const JsonValue& value, BatchWalk& walk) {
  if (value.kind() != JsonKind::Object) return fail(expected_got(msg::kExpectedObjectGot, value));
  JsonObject out;
  out.reserve(schema.fields.size());
  const std::size_t parent_length = walk.path.size();
  for (const SchemaFields::Field& field : schema.fields) {
    const JsonValue* member = value.find(field.name);
    if (member == nullptr) {
      // The default is tested before the required flag, so a missing required field with a default
      // does not fail.
      if (field.schema->has_default()) {
        JsonValue filled = missing_field_value(*field.schema);
        // A default that comes out as null, as a non-finite number does, leaves the field out
        // instead of writing null.
        if (!filled.is_null()) out.push_back(JsonMember{field.name, std::move(filled)});
      } else if (field.schema->required) {
        // No child was walked, so nothing has started the failed path. It begins here with the
        // field's name, and the enclosing levels add theirs in front.
        walk.failed_path = field.name;
        return fail(missing_required_field(field.name));
      }
      continue;
    }
    append_step(walk.path, field.name);
    Result<JsonValue, std::string> coerced = batch_coerce(*field.schema, *member, walk);
    walk.path.resize(parent_length);
    if (!coerced) {
      prepend_step(walk, field.name);
      return coerced;
    }
    out.push_back(JsonMember{field.name, std::move(coerced).value()});
  }
  return JsonValue::object(std::move(out));
}

Result<JsonValue, std::string> holdable(JsonValue value) {
  const std::string_view refusal = first_r_string_refusal(value);
  if (!refusal.empty()) return fail(std::string(refusal));
  return value;
}

Result<JsonValue, std::string> batch_coerce(const Schema& schema, const JsonValue& value, BatchWalk& walk) {
  // Null is settled before the kind, for every kind.
  if (value.is_null()) {
    // Applies to the root and to array elements as well as fields: with required items, [1, null]
    // fails at [2]. A null that is present does not take the default; only an absent member does.
    if (schema.required) return fail(std::string(msg::kNullNotAllowed));
    return JsonValue::null();
  }
  switch (schema.kind) {
    case SchemaKind::Integer:
    case SchemaKind::Number:
    case SchemaKind::Boolean:
    case SchemaKind::Enum:
      return coerce_checked_scalar(schema, value);
    case SchemaKind::String:
      // The check runs on the final text, so a string made from another kind is tested as well.
      return holdable(value.kind() == JsonKind::String ? value : JsonValue::string(coerce_string_scalar(value)));
    case SchemaKind::Date:
    case SchemaKind::Timestamp:
      if (value.kind() != JsonKind::String && value.kind() != JsonKind::Number) {
        return fail(msg::cannot_convert(value, schema.kind == SchemaKind::Date ? "Date" : "POSIXct"));
      }
      // The path is copied because the walk goes on changing its own. The node is a bare pointer
      // into the schema, which must therefore outlive the returned leaves.
      walk.dated.push_back(DatedLeaf{walk.path, &schema, value});
      return value;
    case SchemaKind::Any:
      return holdable(value);
    case SchemaKind::Array:
      return batch_array(schema, value, walk);
    case SchemaKind::Object:
      return batch_object(schema, value, walk);
  }
  return value;
}

}  // namespace

BatchCoercion coerce_for_batch(const Schema& schema, const JsonValue& value) {
  BatchWalk walk;
  Result<JsonValue, std::string> coerced = batch_coerce(schema, value, walk);
  BatchCoercion out;
  // Taken before the outcome is looked at, so leaves met ahead of a failure reach the caller too.
  out.dated = std::move(walk.dated);
  if (coerced) {
    out.value.emplace(std::move(coerced).value());
  } else {
    out.failed_path = std::move(walk.failed_path);
    out.failure = coerced.error();
  }
  return out;
}

std::string missing_required_field(std::string_view name) {
  std::string out(kMissingRequiredPrefix);
  out.append(name).append("'");
  return out;
}

void append_step(std::string& path, std::string_view step) {
  // The empty-step test matters when a failing element is itself the end of the path: [2] joined
  // with nothing stays [2], without a trailing dot.
  if (!path.empty() && !step.empty() && step.front() != '[') path.push_back('.');
  path.append(step);
}

// The step may already hold several steps, as when prepend_step passes the failed path so far.
// Only its first character decides the separator: reviews and [3].name give reviews[3].name.
std::string join_path(std::string_view parent, std::string_view step) {
  std::string out(parent);
  append_step(out, step);
  return out;
}

std::string index_step(std::size_t position) { return "[" + std::to_string(position + 1) + "]"; }

}  // namespace mendora
