// The rows of one reply under a schema, as a worker leaves them: every
// field of every row coerced on its own, the fields that need R kept as
// JSON values. Pure work on the worker threads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lib/batch/frame_fields.h"
#include "lib/batch/run.h"

namespace mendora {

// One field of one row as a worker leaves it.
struct Cell {
  bool na = true;
  bool use_default = false;  // deferred fields: the member is missing
  std::int32_t integer = 0;  // integer, logical, level
  double number = 0;
  std::string text;
  std::optional<JsonValue> value;  // deferred fields: the member's value
};

// A cell that failed: its field's position, the path of the value that
// failed (the field, or within it) and the message.
struct CellFailure {
  std::size_t field;
  std::string path;
  std::string message;
};

struct Row {
  bool refused = false;  // the element itself: a row of NAs, failures[0] says why
  std::vector<CellFailure> failures;
  std::vector<Cell> cells;
};

struct ReplyRows {
  std::optional<Problem> problem;  // failed before any row
  bool na_row = false;             // NA input or a null value: one all-NA row
  std::vector<Row> rows;
};

ReplyRows rows_of(const FramePlan& plan, const ReplyText& reply, std::size_t index, const BatchSettings& settings,
                  WorkerScratch& scratch);

}  // namespace mendora
