// The schema branches of the entry points: resolving the schema argument
// (a handle's schema read in place, anything else built from its definition)
// after a successful repair, then coercing to JSON text or converting to R.
#include "lib/calls/schema_argument.h"

#include <memory>
#include <string>
#include <utility>

#include "repair/json/json_writer.h"
#include "rhost/boundary.h"
#include "rhost/interrupt.h"
#include "rhost/strings.h"
#include "schema/build.h"
#include "schema/coerce.h"
#include "schema/definition_hint.h"
#include "schema/handle.h"
#include "schema/messages.h"
#include "schema/model.h"
#include "schema/to_r.h"

namespace mendora {

namespace {

namespace msg = schema_messages;

// The schema a call works with. A handle's schema is read in place, never
// copied: the handle is an argument of the call, so R keeps it (and the
// finalizer that would release its schema) from being collected until the
// call returns, and nothing here writes to a Schema. A definition is built
// into a schema the call owns. Every refusal of the handle test (a null
// address after a reload included) means "not a handle".
class ResolvedSchema {
 public:
  static ResolvedSchema borrowed(const Schema& handle_schema) { return ResolvedSchema(nullptr, &handle_schema); }
  static ResolvedSchema owned(Schema built) {
    auto held = std::make_unique<Schema>(std::move(built));
    const Schema* in_use = held.get();
    return ResolvedSchema(std::move(held), in_use);
  }

  const Schema& get() const { return *in_use_; }

 private:
  ResolvedSchema(std::unique_ptr<Schema> owned, const Schema* in_use) : owned_(std::move(owned)), in_use_(in_use) {}

  std::unique_ptr<Schema> owned_;
  const Schema* in_use_;
};

ResolvedSchema resolve_schema_argument(SEXP schema) {
  Result<const Schema*, BuiltSchemaRefusal> handle = get_built_schema(schema);
  if (handle) return ResolvedSchema::borrowed(*handle.value());
  Result<Schema, std::string> built = build_schema(schema);
  if (!built) {
    rhost::ErrorFields fields;
    fields.hint = schema_definition_hint(schema);
    rhost::throw_r_error(rhost::ErrorKind::Schema, std::string(msg::kInvalidSchemaPrefix) + built.error(),
                         std::move(fields));
  }
  return ResolvedSchema::owned(std::move(built).value());
}

// Every failure of coercion and of the conversion under a schema, the
// readings of dates and date-times included, is the value's fault.
[[noreturn]] void throw_validation_failure(const std::string& message) {
  rhost::throw_r_error(rhost::ErrorKind::Validation, std::string(msg::kValidationFailedPrefix) + message);
}

}  // namespace

SEXP finish_text_with_schema(const JsonValue& value, SEXP schema) {
  const ResolvedSchema resolved = resolve_schema_argument(schema);
  rhost::InterruptCheck interrupt;
  Result<JsonValue, std::string> coerced = validate_and_coerce(resolved.get(), value, interrupt.poll());
  interrupt.resume_if_interrupted();
  if (!coerced) throw_validation_failure(coerced.error());
  const std::string text = to_json_text(coerced.value(), interrupt.poll());
  interrupt.resume_if_interrupted();
  return rhost::make_utf8_scalar(text);
}

SEXP finish_objects_with_schema(const JsonValue& value, SEXP schema) {
  const ResolvedSchema resolved = resolve_schema_argument(schema);
  Result<SEXP, std::string> converted = schema_value_to_r(resolved.get(), value);
  if (!converted) throw_validation_failure(converted.error());
  return converted.value();
}

}  // namespace mendora
