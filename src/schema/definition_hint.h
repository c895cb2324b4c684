// What a refused schema argument most likely is, and the function that turns
// it into a schema: the way forward an "Invalid schema" error points to.
#pragma once

#include <string>

#include "rhost/r.h"

namespace mendora {

// An ellmer type (ellmer_schema()) or JSON Schema text (json_schema()); empty
// for anything else. Reads the argument only.
std::string schema_definition_hint(SEXP definition);

}  // namespace mendora
