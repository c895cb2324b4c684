// Rows gathered on the calling thread, column by column, as the workers'
// replies come in; failures are kept by row and field until the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "lib/batch/columns.h"
#include "lib/batch/frame_rows.h"
#include "schema/coerce.h"

namespace mendora {

struct GatheredReply {
  std::size_t first_row = 0;
  std::uint32_t row_count = 0;
  bool na_row = false;
  bool failed = false;  // failed before any row: its problem is in early_problems
};

// A list field of a row: its member's value (null when there is none), or
// the field's default.
struct Deferred {
  JsonValue value;
  bool use_default = false;
};

// A dated field, compactly: per row a count already known (a number), a
// text for R to read, the default, or NA. Reading fills in the counts.
struct DatedColumn {
  enum State : std::uint8_t { na, use_default, counted, text };
  std::vector<std::uint8_t> states;
  std::vector<double> counts;
  TextColumn texts;

  void push(Cell& cell) {
    std::uint8_t state = na;
    double count = NA_REAL;
    if (cell.use_default) {
      state = use_default;
    } else if (cell.value && cell.value->kind() == JsonKind::Number) {
      state = counted;
      count = cell.value->as_number().to_double();
    } else if (cell.value && cell.value->kind() == JsonKind::String) {
      state = text;
    }
    states.push_back(state);
    counts.push_back(count);
    if (state == text) {
      texts.push(cell.value->as_string());
    } else {
      texts.push_na();
    }
  }
};

// A failed cell of a gathered row.
struct GatheredFailure {
  std::size_t row;
  std::size_t field;
  std::string path;
  std::string message;
};

struct Gathered {
  bool per_element = false;
  std::vector<GatheredReply> replies;
  std::map<std::size_t, Problem> early_problems;  // by reply
  std::vector<GatheredFailure> failures;
  std::vector<bool> refused;             // per row: a row of NAs
  std::vector<std::uint32_t> positions;  // per row: its element in the reply
  // Per field, one of these is used, by kind.
  std::vector<std::vector<std::int32_t>> integers;
  std::vector<std::vector<double>> numbers;
  std::vector<TextColumn> texts;
  std::vector<std::vector<Deferred>> deferred;  // list fields
  std::vector<DatedColumn> dated;
  std::size_t rows = 0;

  // The path of a field of a row: "name", or "[k].name" for an element.
  std::string path(std::size_t row, const std::string& name) const {
    return per_element ? join_path(index_step(positions[row]), name) : name;
  }
};

// Adds a worker's row to the columns: `position` is its element in the reply.
void gather_row(const std::vector<FieldPlan>& plans, Row&& row, std::uint32_t position, Gathered& g);

}  // namespace mendora
