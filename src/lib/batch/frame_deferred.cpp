// Dates through R's own readers, and list cells through the conversion of
// a schema's values to R; both on the calling thread only.
#include "lib/batch/frame_deferred.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lib/batch/dated.h"
#include "rhost/protect.h"
#include "rhost/unwind.h"
#include "schema/coerce.h"
#include "schema/dates.h"
#include "schema/to_r.h"

namespace mendora {

namespace {

// The day or second count of a Date or POSIXct object of length one.
double count_of(SEXP object) {
  return TYPEOF(object) == REALSXP && XLENGTH(object) == 1 ? REAL(object)[0] : NA_REAL;
}

// Texts handed to R at once: enough that R's per-call cost vanishes, few
// enough that what is made for them stays small.
constexpr std::size_t kDatesPerRead = 8192;

// Reads the texts of `rows` into their counts in one search of the formats;
// a text that fails leaves its cell NA and adds its failure.
void read_dated_texts(const FieldPlan& plan, std::size_t field, const std::vector<std::size_t>& rows, Gathered& g) {
  DatedColumn& column = g.dated[field];
  std::vector<JsonValue> texts;
  texts.reserve(rows.size());
  for (std::size_t row : rows) texts.push_back(JsonValue::string(std::string(column.texts.view(row))));
  std::vector<const JsonValue*> values;
  values.reserve(rows.size());
  for (const JsonValue& text : texts) values.push_back(&text);
  std::vector<DatedReading> readings = read_dated_values(*plan.schema, values);
  for (std::size_t k = 0; k < rows.size(); ++k) {
    if (readings[k].counted) {
      column.counts[rows[k]] = readings[k].count;
    } else {
      g.failures.push_back(GatheredFailure{rows[k], field, g.path(rows[k], *plan.name), std::move(readings[k].message)});
    }
  }
}


// Where within a coerced list cell the conversion failed: its first date R
// cannot read, found again from the cell's value; empty if none.
std::string failed_path_within(const Schema& node, const JsonValue& value, std::string& message) {
  BatchCoercion walked = coerce_for_batch(node, value);
  if (walked.dated.empty()) return {};
  std::vector<std::optional<DatedFailure>> dated = first_dated_failures({&walked.dated});
  if (!dated[0]) return {};
  message = std::move(dated[0]->message);
  return std::move(dated[0]->path);
}

}  // namespace

// The counts of a dated field, left in its column: numbers are counts
// already, R reads the texts a slice of the column at a time, and missing
// members take the field's default.
void dated_counts(const FieldPlan& plan, std::size_t field, Gathered& g) {
  DatedColumn& column = g.dated[field];
  const Schema& node = *plan.schema;
  const bool wants_default =
      std::find(column.states.begin(), column.states.end(), DatedColumn::use_default) != column.states.end();
  if (wants_default) {
    SEXP made = node.kind == SchemaKind::Date ? date_default_to_r(node) : timestamp_default_to_r(node);
    const double default_count = made != R_NilValue ? count_of(made) : NA_REAL;
    for (std::size_t row = 0; row < g.rows; ++row) {
      if (column.states[row] == DatedColumn::use_default) column.counts[row] = default_count;
    }
  }
  std::vector<std::size_t> rows;
  for (std::size_t row = 0; row < g.rows; ++row) {
    if (column.states[row] != DatedColumn::text) continue;
    rows.push_back(row);
    if (rows.size() == kDatesPerRead) {
      poll_interrupt();
      read_dated_texts(plan, field, rows, g);
      rows.clear();
    }
  }
  if (!rows.empty()) read_dated_texts(plan, field, rows, g);
}

// The elements of a list field, as a list R holds (one per gathered row).
SEXP list_elements(const FieldPlan& plan, std::size_t field, Gathered& g) {
  rhost::Protected list(rhost::unwind_protect([&] { return Rf_allocVector(VECSXP, static_cast<R_xlen_t>(g.rows)); }));
  for (std::size_t row = 0; row < g.rows; ++row) {
    const Deferred& cell = g.deferred[field][row];
    if (cell.value.is_null()) continue;
    Result<SEXP, std::string> converted = schema_value_to_r(*plan.schema, cell.value);
    if (!converted) {
      std::string message = converted.error();
      const std::string within = failed_path_within(*plan.schema, cell.value, message);
      g.failures.push_back(GatheredFailure{row, field, join_path(g.path(row, *plan.name), within), std::move(message)});
      continue;
    }
    SET_VECTOR_ELT(list, static_cast<R_xlen_t>(row), converted.value());
  }
  return list.get();
}

}  // namespace mendora
