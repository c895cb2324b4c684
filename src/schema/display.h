// The readable text of a schema that a built-schema handle shows: objects
// and arrays as indented JSON-like blocks, other nodes as their quoted kind
// name with enum values, required mark and default. For people only.
#pragma once

#include <cstdint>
#include <string>

#include "schema/model.h"

namespace mendora {

// The display text at `indent` levels of two spaces, without a final newline.
std::string format_schema(const Schema& schema, unsigned indent);

// The byte length format_schema would produce, computed without building the
// text (its indentation grows with the square of the depth, so a deep tree's
// text can exceed what a caller is able to hold).
std::uint64_t format_schema_size(const Schema& schema, unsigned indent);

}  // namespace mendora
