// Validation and coercion of a repaired value against a schema, producing
// the value that is written back as JSON text. Pure: no R, no state.
#pragma once

#include <string>

#include "repair/interrupt_poll.h"
#include "repair/json_value.h"
#include "repair/result.h"
#include "schema/model.h"

namespace mendora {

// A new value in which every node has the kind its schema names, or the
// message of the first node (depth first, fields in schema order) that
// cannot be brought into shape. Objects keep only the schema's fields and
// get required missing fields filled with their defaults. With a poll hook a
// large value stops early when the hook asks, with an error the caller, which
// knows it asked, does not report.
Result<JsonValue, std::string> validate_and_coerce(const Schema& schema, const JsonValue& value,
                                                   const InterruptPoll& poll = {});

}  // namespace mendora
