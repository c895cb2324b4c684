// Coercion of the members of a reply's records into cells: a value that
// cannot take its column's type fails its cell alone, and the problem names
// the field.
#include "lib/batch/frame_rows.h"

#include <algorithm>
#include <utility>

#include "json_to_r/r_string_limits.h"
#include "schema/coerce.h"
#include "schema/messages.h"
#include "schema/scalars.h"
#include "schema/value_debug.h"

namespace mendora {

namespace {

namespace msg = schema_messages;

// A missing member: the field's default where it has one, NA otherwise.
void default_cell(const FieldPlan& plan, Cell& cell) {
  const Schema& s = *plan.schema;
  switch (plan.kind) {
    case ColumnKind::integer:
      if (s.integer_default) cell = Cell{false, false, *s.integer_default, 0, {}, {}};
      return;
    case ColumnKind::number:
      if (s.number_default) cell = Cell{false, false, 0, *s.number_default, {}, {}};
      return;
    case ColumnKind::text:
      if (s.text_default) cell = Cell{false, false, 0, 0, *s.text_default, {}};
      return;
    case ColumnKind::logical:
      if (s.boolean_default) cell = Cell{false, false, *s.boolean_default ? 1 : 0, 0, {}, {}};
      return;
    case ColumnKind::level:
      if (s.text_default) cell = Cell{false, false, plan.level_codes.at(*s.text_default), 0, {}, {}};
      return;
    case ColumnKind::dated:
    case ColumnKind::list: cell.use_default = true; return;
  }
}

// The cell of a present, non-null member, or the failure message, and for a
// list cell the path within it of the value that failed.
std::optional<std::string> fill_cell(const FieldPlan& plan, JsonValue&& member, Cell& cell, std::string& failed_path) {
  cell.na = false;
  switch (plan.kind) {
    case ColumnKind::integer: {
      Result<std::int32_t, std::string> n = coerce_integer_value(member, *plan.schema);
      if (!n) return n.error();
      cell.integer = n.value();
      return std::nullopt;
    }
    case ColumnKind::number: {
      // As text and objects, which JSON text cannot hold otherwise.
      Result<double, std::string> x = coerce_number_value(member, *plan.schema, NonFiniteLiterals::Refuse);
      if (!x) return x.error();
      cell.number = x.value();
      return std::nullopt;
    }
    case ColumnKind::text: {
      cell.text = member.kind() == JsonKind::String ? member.as_string() : coerce_string_scalar(member);
      const std::string_view refusal = r_string_refusal(cell.text);
      if (!refusal.empty()) return std::string(refusal);
      return std::nullopt;
    }
    case ColumnKind::logical: {
      Result<bool, std::string> b = coerce_boolean_scalar(member);
      if (!b) return b.error();
      cell.integer = b.value() ? 1 : 0;
      return std::nullopt;
    }
    case ColumnKind::level: {
      Result<std::string, std::string> candidate = coerce_to_enum(member, *plan.schema);
      if (!candidate) return candidate.error();
      cell.integer = plan.level_codes.at(candidate.value());
      return std::nullopt;
    }
    case ColumnKind::dated: {
      const JsonKind kind = member.kind();
      if (kind != JsonKind::String && kind != JsonKind::Number) {
        return msg::cannot_convert(member, plan.schema->kind == SchemaKind::Date ? "Date" : "POSIXct");
      }
      cell.value = std::move(member);
      return std::nullopt;
    }
    case ColumnKind::list: {
      BatchCoercion coerced = coerce_for_batch(*plan.schema, member);
      if (!coerced.value) {
        failed_path = std::move(coerced.failed_path);
        return std::move(coerced.failure);
      }
      cell.value = std::move(*coerced.value);
      return std::nullopt;
    }
  }
  return std::nullopt;
}

using Index = JsonDocument::Index;
using Members = std::vector<std::pair<std::string_view, Index>>;

// The value of the member named `key`, or nullptr; members are sorted by key.
const Index* find_member(const Members& members, std::string_view key) {
  auto at = std::lower_bound(members.begin(), members.end(), key,
                             [](const std::pair<std::string_view, Index>& m, std::string_view k) { return m.first < k; });
  return at != members.end() && at->first == key ? &at->second : nullptr;
}

// A row of the object at `object`, every field settled on its own. Only the
// members the schema names are made into values. `prefix` is the path of the
// record: empty for a reply that is the record, "[k]" for an element.
Row row_of(const std::vector<FieldPlan>& plans, const JsonDocument& document, Index object, Members& members,
           const std::string& prefix) {
  members.clear();
  document.for_each_member(object, [&](std::string_view key, Index value) { members.emplace_back(key, value); });
  Row row;
  row.cells.resize(plans.size());
  auto fail_cell = [&](std::size_t f, std::string_view within, std::string message) {
    row.cells[f] = Cell();
    row.failures.push_back(CellFailure{f, join_path(join_path(prefix, *plans[f].name), within), std::move(message)});
  };
  for (std::size_t f = 0; f < plans.size(); ++f) {
    const FieldPlan& plan = plans[f];
    const Index* at = find_member(members, *plan.name);
    if (at == nullptr) {
      if (plan.schema->required && !plan.schema->has_default()) {
        fail_cell(f, {}, missing_required_field(*plan.name));
      } else {
        default_cell(plan, row.cells[f]);
      }
      continue;
    }
    if (document.kind(*at) == JsonKind::Null) {
      if (plan.schema->required) fail_cell(f, {}, std::string(msg::kNullNotAllowed));
      continue;
    }
    std::string within;
    std::optional<std::string> failure = fill_cell(plan, document.to_value(*at), row.cells[f], within);
    if (failure) fail_cell(f, within, std::move(*failure));
  }
  return row;
}

Row refused_row(std::string path, std::string message) {
  Row row;
  row.refused = true;
  row.failures.push_back(CellFailure{0, std::move(path), std::move(message)});
  return row;
}

std::string expected_got(std::string_view expected, const JsonValue& value) {
  std::string out(expected);
  append_value_debug_text(out, value);
  return out;
}

// "Expected ..., got {debug}" for the value at `at`.
std::string expected_got(std::string_view expected, const JsonDocument& document, Index at) {
  return expected_got(expected, document.to_value(at));
}

}  // namespace

ReplyRows rows_of(const FramePlan& plan, const ReplyText& reply, std::size_t index, const BatchSettings& settings,
                  WorkerScratch& scratch) {
  ReplyRows out;
  RepairedReply repaired = repair_reply(reply, index, settings, scratch);
  if (repaired.problem) {
    out.problem = std::move(repaired.problem);
    return out;
  }
  if (!repaired.document) {
    out.na_row = true;
    return out;
  }
  const JsonDocument& document = *repaired.document;
  const Index root = document.root();
  Members members;
  if (document.kind(root) == JsonKind::Null) {
    if (plan.top->required) out.problem = validation_problem(index, std::string(msg::kNullNotAllowed));
    // A null array has no records; a null object is a row of NAs.
    out.na_row = !plan.per_element && !plan.top->required;
    return out;
  }
  if (!plan.per_element) {
    if (document.kind(root) != JsonKind::Object) {
      out.problem = validation_problem(index, expected_got(msg::kExpectedObjectGot, document, root));
      return out;
    }
    out.rows.push_back(row_of(plan.fields, document, root, members, std::string()));
    return out;
  }
  if (document.kind(root) != JsonKind::Array) {
    out.problem = validation_problem(index, expected_got(msg::kExpectedArrayGot, document, root));
    return out;
  }
  out.rows.reserve(document.array_size(root));
  std::size_t position = 0;
  document.for_each_element(root, [&](Index element) {
    const std::string prefix = index_step(position++);
    const JsonKind kind = document.kind(element);
    if (kind == JsonKind::Null) {
      out.rows.push_back(plan.record->required ? refused_row(prefix, std::string(msg::kNullNotAllowed)) : Row());
      out.rows.back().cells.resize(plan.fields.size());
    } else if (kind != JsonKind::Object) {
      out.rows.push_back(refused_row(prefix, expected_got(msg::kExpectedObjectGot, document, element)));
      out.rows.back().cells.resize(plan.fields.size());
    } else {
      out.rows.push_back(row_of(plan.fields, document, element, members, prefix));
    }
  });
  return out;
}

}  // namespace mendora
