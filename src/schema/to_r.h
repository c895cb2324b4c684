// Conversion of a repaired value straight to R objects under a schema (the
// R-objects result of an entry point given a schema).
#pragma once

#include <string>

#include "repair/json/json_value.h"
#include "repair/base/result.h"
#include "rhost/r.h"
#include "schema/model.h"

namespace mendora {

// The R object for `value` under `schema`, or the message of the first node
// that cannot be converted (the caller prefixes it). The returned object is
// not protected: protect it before the next R allocation. R's own errors
// (allocation) arrive as rhost::RUnwind, which the call boundary resumes.
Result<SEXP, std::string> schema_value_to_r(const Schema& schema, const JsonValue& value);

}  // namespace mendora
