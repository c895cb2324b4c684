// The data-frame form under a schema. Workers coerce every field of every
// row; the fields that need R to become values (dates and date-times, read
// by R column by column, and the list columns of arrays, objects and any,
// coerced by repair_json's rule) are kept as JSON values and converted on
// the calling thread at the end. A value that cannot take its column's type fails its cell alone: the
// cell is NA (NULL in a list column) and the problem names the field; the
// rest of the row stays. Problems come in reply order, then row, then field.
#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "json_to_r/r_string_limits.h"
#include "lib/batch/columns.h"
#include "lib/batch/dated.h"
#include "lib/batch/frame.h"
#include "rhost/protect.h"
#include "rhost/unwind.h"
#include "schema/coerce.h"
#include "schema/dates.h"
#include "schema/messages.h"
#include "schema/scalars.h"
#include "schema/to_r.h"
#include "schema/value_debug.h"

namespace mendora {

namespace {

namespace msg = schema_messages;

enum class ColumnKind { integer, number, text, logical, level, dated, list };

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

// One field's column: what it is, and what the workers need to read it.
struct FieldPlan {
  const std::string* name;
  const Schema* schema;
  ColumnKind kind;
  std::unordered_map<std::string, std::int32_t> level_codes;  // enum: value -> 1-based code
  std::vector<std::string> levels;
};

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

struct FramePlan {
  const Schema* top;
  const Schema* record;
  bool per_element;
  std::vector<FieldPlan> fields;
};

// "Expected ..., got {debug}" for the value at `at`.
std::string expected_got(std::string_view expected, const JsonDocument& document, Index at) {
  return expected_got(expected, document.to_value(at));
}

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

// ---------------------------------------------------------------------------
// Gathering rows on the calling thread.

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

void gather_row(const std::vector<FieldPlan>& plans, Row&& row, std::uint32_t position, Gathered& g) {
  const std::size_t at = g.rows++;
  g.refused.push_back(row.refused);
  g.positions.push_back(position);
  for (CellFailure& failure : row.failures) {
    g.failures.push_back(GatheredFailure{at, failure.field, std::move(failure.path), std::move(failure.message)});
  }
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

// ---------------------------------------------------------------------------
// Deferred fields, on the calling thread.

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

// ---------------------------------------------------------------------------
// Failures and the row map.

// Every problem, in reply order, then row, then field.
void settle_problems(Gathered& g, std::vector<Problem>& problems) {
  std::stable_sort(g.failures.begin(), g.failures.end(), [](const GatheredFailure& a, const GatheredFailure& b) {
    return a.row != b.row ? a.row < b.row : a.field < b.field;
  });
  auto next = g.failures.begin();
  for (std::size_t index = 0; index < g.replies.size(); ++index) {
    const GatheredReply& reply = g.replies[index];
    if (reply.failed) {
      problems.push_back(std::move(g.early_problems.at(index)));
      continue;
    }
    const std::size_t end_row = reply.first_row + reply.row_count;
    for (; next != g.failures.end() && next->row < end_row; ++next) {
      problems.push_back(validation_problem(index, next->message, std::move(next->path)));
    }
  }
}

RowMap row_map(const Gathered& g, std::vector<std::int32_t>& reply_of_row) {
  RowMap rows;
  rows.reserve(g.rows);
  for (std::size_t index = 0; index < g.replies.size(); ++index) {
    const GatheredReply& reply = g.replies[index];
    if (reply.failed || reply.na_row) {
      rows.push_back(kNaRow);
      reply_of_row.push_back(static_cast<std::int32_t>(index + 1));
      continue;
    }
    for (std::size_t k = 0; k < reply.row_count; ++k) {
      const std::size_t row = reply.first_row + k;
      rows.push_back(g.refused[row] ? kNaRow : row);
      reply_of_row.push_back(static_cast<std::int32_t>(index + 1));
    }
  }
  return rows;
}

void set_dated_class(SEXP column, const Schema& node) {
  if (node.kind == SchemaKind::Date) {
    Rf_setAttrib(column, R_ClassSymbol, Rf_mkString("Date"));
    return;
  }
  SEXP klass = Rf_protect(Rf_allocVector(STRSXP, 2));
  SET_STRING_ELT(klass, 0, Rf_mkChar("POSIXct"));
  SET_STRING_ELT(klass, 1, Rf_mkChar("POSIXt"));
  Rf_setAttrib(column, R_ClassSymbol, klass);
  SEXP zone = Rf_protect(Rf_ScalarString(Rf_mkCharLenCE(node.tz.data(), static_cast<int>(node.tz.size()), CE_UTF8)));
  Rf_setAttrib(column, Rf_install("tzone"), zone);
  Rf_unprotect(2);
}

void set_factor_class(SEXP column, const FieldPlan& plan) {
  SEXP levels = Rf_protect(utf8_names(plan.levels));
  Rf_setAttrib(column, R_LevelsSymbol, levels);
  Rf_setAttrib(column, R_ClassSymbol, Rf_mkString("factor"));
  Rf_unprotect(1);
}

}  // namespace

bool schema_gives_rows(const Schema& schema) {
  if (schema.kind == SchemaKind::Object) return true;
  return schema.kind == SchemaKind::Array && schema.items && schema.items->kind == SchemaKind::Object;
}

SEXP frame_with_schema(const std::vector<ReplyText>& replies, const BatchSettings& settings,
                       std::vector<Problem>& problems) {
  FramePlan plan;
  plan.top = settings.schema;
  plan.per_element = settings.schema->kind == SchemaKind::Array;
  plan.record = plan.per_element ? settings.schema->items.get() : settings.schema;
  plan.fields = plan_fields(*plan.record);
  const std::size_t field_count = plan.fields.size();

  Gathered g;
  g.per_element = plan.per_element;
  g.integers.resize(field_count);
  g.numbers.resize(field_count);
  g.texts.resize(field_count);
  g.deferred.resize(field_count);
  g.dated.resize(field_count);
  bool failed = false;
  auto work = [&](std::size_t i, ReplyRows& slot, WorkerScratch& scratch) {
    slot = rows_of(plan, replies[i], i, settings, scratch);
  };
  auto take = [&](std::size_t begin, std::size_t end, ReplyRows* slots) {
    for (std::size_t i = begin; i < end; ++i) {
      ReplyRows& outcome = slots[i - begin];
      GatheredReply reply;
      reply.first_row = g.rows;
      reply.row_count = static_cast<std::uint32_t>(outcome.rows.size());
      reply.na_row = outcome.na_row;
      reply.failed = outcome.problem.has_value();
      if (outcome.problem) g.early_problems.emplace(i, std::move(*outcome.problem));
      failed = failed || reply.failed;
      std::uint32_t position = 0;
      for (Row& row : outcome.rows) {
        failed = failed || !row.failures.empty();
        gather_row(plan.fields, std::move(row), position++, g);
      }
      g.replies.push_back(std::move(reply));
      outcome = ReplyRows();
    }
    return !(settings.stop_at_first && failed);
  };
  run_batch<ReplyRows>(replies.size(), settings, work, take);

  // Deferred fields, in field order.
  rhost::Protected lists(rhost::unwind_protect([&] { return Rf_allocVector(VECSXP, static_cast<R_xlen_t>(field_count)); }));
  for (std::size_t f = 0; f < field_count; ++f) {
    if (plan.fields[f].kind == ColumnKind::dated) {
      poll_interrupt();
      dated_counts(plan.fields[f], f, g);
      g.dated[f].texts = TextColumn();
      g.dated[f].states = std::vector<std::uint8_t>();
    } else if (plan.fields[f].kind == ColumnKind::list) {
      poll_interrupt();
      SET_VECTOR_ELT(lists, static_cast<R_xlen_t>(f), list_elements(plan.fields[f], f, g));
    }
    g.deferred[f].clear();
    g.deferred[f].shrink_to_fit();
  }

  settle_problems(g, problems);
  if (settings.stop_at_first && !problems.empty()) {
    problems.resize(1);
    return R_NilValue;
  }

  std::vector<std::int32_t> reply_of_row;
  const RowMap rows = row_map(g, reply_of_row);
  std::vector<std::string> names;
  if (plan.per_element) names.emplace_back(".reply");
  for (const FieldPlan& field : plan.fields) names.push_back(*field.name);

  return rhost::unwind_protect([&] {
    const std::size_t offset = plan.per_element ? 1 : 0;
    SEXP columns = Rf_protect(Rf_allocVector(VECSXP, static_cast<R_xlen_t>(names.size())));
    if (plan.per_element) SET_VECTOR_ELT(columns, 0, reply_column(reply_of_row));
    for (std::size_t f = 0; f < field_count; ++f) {
      const FieldPlan& field = plan.fields[f];
      SEXP column = R_NilValue;
      switch (field.kind) {
        case ColumnKind::integer: column = integers_to_r(INTSXP, g.integers[f], rows); break;
        case ColumnKind::logical: column = integers_to_r(LGLSXP, g.integers[f], rows); break;
        case ColumnKind::level: column = integers_to_r(INTSXP, g.integers[f], rows); break;
        case ColumnKind::number: column = doubles_to_r(g.numbers[f], rows); break;
        case ColumnKind::text: column = g.texts[f].to_r(rows); break;
        case ColumnKind::dated: column = doubles_to_r(g.dated[f].counts, rows); break;
        case ColumnKind::list: column = list_to_r(VECTOR_ELT(lists, static_cast<R_xlen_t>(f)), rows); break;
      }
      SET_VECTOR_ELT(columns, static_cast<R_xlen_t>(f + offset), column);
      if (field.kind == ColumnKind::level) set_factor_class(column, field);
      if (field.kind == ColumnKind::dated) set_dated_class(column, *field.schema);
    }
    SEXP column_names = Rf_protect(utf8_names(names));
    SEXP frame = make_data_frame(columns, column_names, rows.size());
    Rf_unprotect(2);
    return frame;
  });
}

}  // namespace mendora
