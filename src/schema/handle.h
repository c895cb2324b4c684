// The MendoraSchemaBuilt handle: an R external pointer that owns one built
// Schema, so a definition is built once and passed to the entry points many
// times.
#pragma once

#include <string>

#include "repair/base/result.h"
#include "rhost/r.h"
#include "schema/model.h"

namespace mendora {

enum class BuiltSchemaRefusal {
  NotExternalPointer,
  NullAddress,
  OtherPayloadType,
};

// The Schema a handle owns (still owned by it; valid while the handle is
// reachable), or why `object` is no handle. Recognises a handle by its
// payload's type identity alone, not by its class or tag.
Result<const Schema*, BuiltSchemaRefusal> get_built_schema(SEXP object);

// The message `format` gives for a refusal of `object`. Allocates nothing in
// R, so it may be called with C++ objects alive.
std::string built_schema_refusal_message(BuiltSchemaRefusal refusal, SEXP object);

}  // namespace mendora

extern "C" SEXP wrap__MendoraSchemaBuilt__new(SEXP robj);
extern "C" SEXP wrap__MendoraSchemaBuilt__format(SEXP self);
