// The schema branches of the entry points: resolving the schema argument
// (a handle's schema copied, anything else built from its definition) after
// a successful repair, then coercing to JSON text or converting to R.
#include "lib/schema_argument.h"

#include <string>
#include <utility>

#include "repair/json_writer.h"
#include "rhost/boundary.h"
#include "rhost/strings.h"
#include "schema/build.h"
#include "schema/coerce.h"
#include "schema/handle.h"
#include "schema/messages.h"
#include "schema/model.h"
#include "schema/to_r.h"

namespace mendora {

namespace {

namespace msg = schema_messages;

// A schema owned by this call. A handle's schema is copied, so the handle
// stays untouched whatever the call does; every refusal of the handle test
// (a null address after a reload included) means "not a handle".
Schema resolve_schema_argument(SEXP schema) {
  Result<const Schema*, BuiltSchemaRefusal> handle = get_built_schema(schema);
  if (handle) return deep_copy(*handle.value());
  Result<Schema, std::string> built = build_schema(schema);
  if (!built) {
    rhost::throw_r_error(rhost::ErrorKind::Schema, std::string(msg::kInvalidSchemaPrefix) + built.error());
  }
  return std::move(built).value();
}

// Every failure of coercion and of the conversion under a schema, the
// readings of dates and date-times included, is the value's fault.
[[noreturn]] void throw_validation_failure(const std::string& message) {
  rhost::throw_r_error(rhost::ErrorKind::Validation, std::string(msg::kValidationFailedPrefix) + message);
}

}  // namespace

SEXP finish_text_with_schema(const JsonValue& value, SEXP schema) {
  const Schema resolved = resolve_schema_argument(schema);
  Result<JsonValue, std::string> coerced = validate_and_coerce(resolved, value);
  if (!coerced) throw_validation_failure(coerced.error());
  return rhost::make_utf8_scalar(to_json_text(coerced.value()));
}

SEXP finish_objects_with_schema(const JsonValue& value, SEXP schema) {
  const Schema resolved = resolve_schema_argument(schema);
  Result<SEXP, std::string> converted = schema_value_to_r(resolved, value);
  if (!converted) throw_validation_failure(converted.error());
  return converted.value();
}

}  // namespace mendora
