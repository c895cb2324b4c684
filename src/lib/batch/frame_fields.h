// The plan of a data frame under a schema: which schema node gives the
// rows, and per field the kind of its column and what reading it needs.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "schema/model.h"

namespace mendora {

enum class ColumnKind { integer, number, text, logical, level, dated, list };

// One field's column: what it is, and what the workers need to read it.
struct FieldPlan {
  const std::string* name;
  const Schema* schema;
  ColumnKind kind;
  std::unordered_map<std::string, std::int32_t> level_codes;  // enum: value -> 1-based code
  std::vector<std::string> levels;
};

struct FramePlan {
  const Schema* top;
  const Schema* record;
  bool per_element;  // an array of records: one row per element
  std::vector<FieldPlan> fields;
};

// The plan of a record schema's fields, in the schema's order.
std::vector<FieldPlan> plan_fields(const Schema& record);

}  // namespace mendora
