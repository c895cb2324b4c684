// The data-frame form of a batch: one row per reply (or per record of a
// reply, under an array-of-objects schema), typed columns.
#pragma once

#include <vector>

#include "lib/batch/run.h"
#include "rhost/r.h"

namespace mendora {

// Under an object schema or an array-of-objects schema (settings.schema is
// one of those): a data frame with one column per field in schema order,
// plus `.reply` first for an array-of-objects schema. Failures are added to
// problems; their replies give one all-NA row.
SEXP frame_with_schema(const std::vector<ReplyText>& replies, const BatchSettings& settings,
                       std::vector<Problem>& problems);

// Without a schema: one column per key in first-seen order, typed by what
// its values share.
SEXP frame_of_records(const std::vector<ReplyText>& replies, const BatchSettings& settings,
                      std::vector<Problem>& problems);

// Whether frame_with_schema takes the schema: an object, or an array whose
// items are objects.
bool schema_gives_rows(const Schema& schema);

}  // namespace mendora
