// Each cell of a row into its column by the field's kind.
#include "lib/batch/frame_gather.h"

#include <utility>

namespace mendora {

// Takes one worker's row apart: the row gets the next number, its failures are filed under that
// number, and each cell goes to the one store its field's kind uses. Every field gets exactly one
// push per row, so the stores in use stay as long as g.rows.
void gather_row(const std::vector<FieldPlan>& plans, Row&& row, std::uint32_t position, Gathered& g) {
  const std::size_t at = g.rows++;
  g.refused.push_back(row.refused);
  g.positions.push_back(position);
  for (CellFailure& failure : row.failures) {
    g.failures.push_back(GatheredFailure{at, failure.field, std::move(failure.path), std::move(failure.message)});
  }
  // A row with fewer cells than fields is filled up with default cells, which are NA, so no column
  // falls behind.
  row.cells.resize(plans.size());
  for (std::size_t f = 0; f < plans.size(); ++f) {
    Cell& cell = row.cells[f];
    switch (plans[f].kind) {
      case ColumnKind::integer:
      case ColumnKind::logical:
      case ColumnKind::level: g.integers[f].push_back(cell.na ? NA_INTEGER : cell.integer); break;
      case ColumnKind::number: g.numbers[f].push_back(cell.na ? NA_REAL : cell.number); break;
      case ColumnKind::text:
        if (cell.na) {
          g.texts[f].push_na();
        } else {
          g.texts[f].push(cell.text);
        }
        break;
      case ColumnKind::dated: g.dated[f].push(cell); break;
      case ColumnKind::list:
        g.deferred[f].push_back(Deferred{cell.value ? std::move(*cell.value) : JsonValue(), cell.use_default});
        break;
    }
  }
}

}  // namespace mendora
