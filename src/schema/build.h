// Building a Schema from its R definition, a nested R list.
//
// Only reads R values and raises no R error of its own: a malformed
// definition comes back as a message text, which the callers prefix with
// "Invalid schema: ". (R running out of memory while materialising an ALTREP
// string arrives as rhost::RUnwind, for the call boundary to resume.)
#pragma once

#include <string>

#include "repair/base/result.h"
#include "rhost/r.h"
#include "schema/model.h"

namespace mendora {

Result<Schema, std::string> build_schema(SEXP definition);

}  // namespace mendora
