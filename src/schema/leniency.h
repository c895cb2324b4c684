// Schema-guided readings of values a model wrote almost right: what the
// thorough repair makes of them before they are checked against the schema.
// Each reading applies only where the value as written would be refused, so
// a value the schema accepts is never changed. Pure: no R, no state.
#pragma once

#include <optional>

#include "repair/json/json_document.h"
#include "repair/json/json_value.h"
#include "schema/model.h"

namespace mendora {

// The value with every reading applied, or nothing when none applies:
//   enum             a string that equals exactly one allowed value once
//                    surrounding blanks are dropped and ASCII letters
//                    compared without case becomes that value;
//   integer, number  a string with blanks around a number the node accepts
//                    loses the blanks;
//   array of objects a single object is an array of that one object.
// Arrays and objects are walked where the value nests (the fields the schema
// names, the elements under the items' schema).
std::optional<JsonValue> lenient_reading(const Schema& schema, const JsonValue& value);

// Whether a reading may apply somewhere in the document: false means
// lenient_reading would give nothing, and the document need not be turned
// into a value to find out (most replies are written right).
bool may_need_lenient_reading(const Schema& schema, const JsonDocument& document);

}  // namespace mendora
