// Validation and coercion of a repaired value against a schema, producing
// the value that is written back as JSON text. Pure: no R, no state.
#pragma once

#include <string>

#include "repair/json_value.h"
#include "repair/result.h"
#include "schema/model.h"

namespace mendora {

// A new value in which every node has the kind its schema names, or the
// message of the first node (depth first, fields in schema order) that
// cannot be brought into shape. Objects keep only the schema's fields and
// get required missing fields filled with their defaults.
Result<JsonValue, std::string> validate_and_coerce(const Schema& schema, const JsonValue& value);

}  // namespace mendora
