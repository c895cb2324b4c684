// Every routine the package registers with R, as R calls them through .Call.
// Defined in lib/calls/entry_points.cpp, lib/batch/batch.cpp, lib/registration/metadata_routines.cpp,
// lib/calls/json_schema_text.cpp and (the
// MendoraSchemaBuilt methods) schema/handle.cpp.
#pragma once

#include "rhost/r.h"

extern "C" {

SEXP wrap__repair_json_str(SEXP json_str, SEXP schema, SEXP return_objects, SEXP ensure_ascii, SEXP int64);
SEXP wrap__repair_json_file(SEXP path, SEXP schema, SEXP return_objects, SEXP ensure_ascii, SEXP int64);
SEXP wrap__repair_json_raw(SEXP raw_bytes, SEXP schema, SEXP return_objects, SEXP ensure_ascii, SEXP int64);
// source: "string", "file" or "raw", the routine above whose arguments follow.
SEXP wrap__repair_json_mode(SEXP source, SEXP input, SEXP schema, SEXP return_objects, SEXP ensure_ascii, SEXP int64,
                            SEXP repair);

SEXP wrap__repair_json_batch(SEXP x, SEXP schema, SEXP as, SEXP stop_at_first, SEXP int64, SEXP threads,
                             SEXP repair);

SEXP wrap__get_schema_metadata(void);
SEXP wrap__make_schema_wrappers(SEXP use_symbols, SEXP package_name);
SEXP wrap__get_mendora_metadata(void);
SEXP wrap__make_mendora_wrappers(SEXP use_symbols, SEXP package_name);
SEXP wrap__read_json_schema_text(SEXP text);

SEXP wrap__MendoraSchemaBuilt__new(SEXP robj);
SEXP wrap__MendoraSchemaBuilt__format(SEXP self);

}  // extern "C"
