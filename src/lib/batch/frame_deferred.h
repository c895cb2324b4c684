// The fields that need R to become values, converted on the calling thread
// once every row is gathered: dates and date-times, read by R a slice of a
// column at a time, and list columns, coerced by repair_json's rule.
#pragma once

#include <cstddef>

#include "lib/batch/frame_gather.h"
#include "rhost/r.h"

namespace mendora {

// The counts of a dated field, left in its column: numbers are counts
// already, R reads the texts a slice of the column at a time, and missing
// members take the field's default. Texts R cannot read add failures.
void dated_counts(const FieldPlan& plan, std::size_t field, Gathered& g);

// The elements of a list field, as a list R holds (one per gathered row);
// values that fail add failures.
SEXP list_elements(const FieldPlan& plan, std::size_t field, Gathered& g);

}  // namespace mendora
