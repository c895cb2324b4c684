// The schema branches of the entry points' finishing steps: a schema
// argument that is not NULL is resolved (a built-schema handle or an R
// definition) and applied to the repaired value.
//
// Both run inside the calling routine's call boundary and report failures by
// throwing rhost::RError ("Invalid schema: ...", "Schema validation failed:
// ..."). The value is only read.
#pragma once

#include "repair/json/json_value.h"
#include "rhost/r.h"

namespace mendora {

// return_objects FALSE: the coerced value as a character vector of length one
// holding compact JSON text, marked UTF-8.
SEXP finish_text_with_schema(const JsonValue& value, SEXP schema);

// return_objects TRUE: the value converted to R objects under the schema.
SEXP finish_objects_with_schema(const JsonValue& value, SEXP schema);

}  // namespace mendora
