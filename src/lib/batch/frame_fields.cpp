// Column kinds from schema kinds, and the levels of an enum's factor.
#include "lib/batch/frame_fields.h"

#include <utility>

namespace mendora {

namespace {

ColumnKind column_kind(SchemaKind kind) {
  switch (kind) {
    case SchemaKind::Integer: return ColumnKind::integer;
    case SchemaKind::Number: return ColumnKind::number;
    case SchemaKind::String: return ColumnKind::text;
    case SchemaKind::Boolean: return ColumnKind::logical;
    case SchemaKind::Enum: return ColumnKind::level;
    case SchemaKind::Date:
    case SchemaKind::Timestamp: return ColumnKind::dated;
    case SchemaKind::Array:
    case SchemaKind::Object:
    case SchemaKind::Any: break;
  }
  return ColumnKind::list;
}

}  // namespace

std::vector<FieldPlan> plan_fields(const Schema& record) {
  std::vector<FieldPlan> plans;
  plans.reserve(record.fields.size());
  for (const SchemaFields::Field& field : record.fields) {
    FieldPlan plan{&field.name, field.schema.get(), column_kind(field.schema->kind), {}, {}};
    if (plan.kind == ColumnKind::level) {
      // A factor's levels are unique; an enum default outside the values
      // joins them at the end.
      auto add_level = [&plan](const std::string& value) {
        if (plan.level_codes.emplace(value, static_cast<std::int32_t>(plan.levels.size() + 1)).second) {
          plan.levels.push_back(value);
        }
      };
      for (const std::string& value : field.schema->values) add_level(value);
      if (field.schema->text_default) add_level(*field.schema->text_default);
    }
    plans.push_back(std::move(plan));
  }
  return plans;
}


}  // namespace mendora
