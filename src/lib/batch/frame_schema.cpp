// The data-frame form under a schema: the rows of each reply made on the
// workers (frame_rows), gathered into columns on the calling thread
// (frame_gather), the fields that need R converted at the end
// (frame_deferred), then the failures in order and the frame itself. A value
// that cannot take its column's type fails its cell alone: the cell is NA
// (NULL in a list column) and the problem names the field; the rest of the
// row stays. Problems come in reply order, then row, then field.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "lib/batch/columns.h"
#include "lib/batch/frame.h"
#include "lib/batch/frame_deferred.h"
#include "lib/batch/frame_fields.h"
#include "lib/batch/frame_gather.h"
#include "lib/batch/frame_rows.h"
#include "rhost/protect.h"
#include "rhost/unwind.h"

namespace mendora {

namespace {

// ---------------------------------------------------------------------------
// Failures and the row map.

// Every problem, in reply order, then row, then field.
void settle_problems(Gathered& g, std::vector<Problem>& problems) {
  // The walk below hands out failures in a single pass and needs them by row. The sort is stable,
  // so failures of the same cell keep the order they were added in.
  std::stable_sort(g.failures.begin(), g.failures.end(), [](const GatheredFailure& a, const GatheredFailure& b) {
    return a.row != b.row ? a.row < b.row : a.field < b.field;
  });
  // Never moves back, as replies and failures both ascend by row. With replies of 2 and 3 rows, a
  // failure in row 2 is passed over by the first, whose end_row is 2, and taken by the second,
  // whose end_row is 5.
  auto next = g.failures.begin();
  for (std::size_t index = 0; index < g.replies.size(); ++index) {
    const GatheredReply& reply = g.replies[index];
    if (reply.failed) {
      // A reply that failed as a whole has no rows, so there are no cell failures of its own to
      // add.
      problems.push_back(std::move(g.early_problems.at(index)));
      continue;
    }
    const std::size_t end_row = reply.first_row + reply.row_count;
    for (; next != g.failures.end() && next->row < end_row; ++next) {
      problems.push_back(validation_problem(index, next->message, std::move(next->path)));
    }
  }
}

// Gives each result row its gathered row or kNaRow. A reply with two rows, the second refused,
// followed by a failed reply gives {0, kNaRow, kNaRow} and reply_of_row {1, 1, 2}. Failed and
// na_row replies add a row that was never gathered, so the result can be longer than g.rows; an
// empty array adds none.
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

// The numbers in the column stay as they are; the class makes R read them as days for Date and as
// seconds for POSIXct. The caller must keep column protected, since the steps here allocate.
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

// The column must hold integer codes counted from 1, where code 1 is the first entry of
// plan.levels; NA_INTEGER stays NA. As above, the caller keeps column protected.
void set_factor_class(SEXP column, const FieldPlan& plan) {
  SEXP levels = Rf_protect(utf8_names(plan.levels));
  Rf_setAttrib(column, R_LevelsSymbol, levels);
  Rf_setAttrib(column, R_ClassSymbol, Rf_mkString("factor"));
  Rf_unprotect(1);
}

}  // namespace

// frame_with_schema relies on this shape, since it reads the items of an array without checking
// them. An array with no items schema, or with items other than objects, gives false.
bool schema_gives_rows(const Schema& schema) {
  if (schema.kind == SchemaKind::Object) return true;
  return schema.kind == SchemaKind::Array && schema.items && schema.items->kind == SchemaKind::Object;
}

// Needs a schema that passes schema_gives_rows and that outlives the call, as the plan points into
// it. When stop_at_first is set and anything failed, it returns R_NilValue with a single problem.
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
  // Each kind of store gets a place for every field, so the same f indexes them all; places of
  // another kind than the field's stay empty.
  g.integers.resize(field_count);
  g.numbers.resize(field_count);
  g.texts.resize(field_count);
  g.deferred.resize(field_count);
  g.dated.resize(field_count);
  // Kept apart from problems, which is filled only after the batch, so that take can see a failed
  // cell at once and stop.
  bool failed = false;
  auto work = [&](std::size_t i, ReplyRows& slot, WorkerScratch& scratch) {
    slot = rows_of(plan, replies[i], i, settings, scratch);
  };
  auto take = [&](std::size_t begin, std::size_t end, ReplyRows* slots) {
    for (std::size_t i = begin; i < end; ++i) {
      ReplyRows& outcome = slots[i - begin];
      GatheredReply reply;
      // Read before gather_row raises g.rows, so it is the number of this reply's first row.
      reply.first_row = g.rows;
      reply.row_count = static_cast<std::uint32_t>(outcome.rows.size());
      reply.na_row = outcome.na_row;
      reply.failed = outcome.problem.has_value();
      if (outcome.problem) g.early_problems.emplace(i, std::move(*outcome.problem));
      failed = failed || reply.failed;
      // Refused elements count too, so [2] in a path is the third element of the reply's array.
      std::uint32_t position = 0;
      for (Row& row : outcome.rows) {
        failed = failed || !row.failures.empty();
        gather_row(plan.fields, std::move(row), position++, g);
      }
      g.replies.push_back(std::move(reply));
      // What is left of the outcome is freed when a worker next fills the
      // slot: the thread that allocated it, most often.
    }
    return !(settings.stop_at_first && failed);
  };
  run_batch<ReplyRows>(replies.size(), settings, work, take);

  // Deferred fields, in field order.
  rhost::Protected lists(rhost::unwind_protect([&] { return Rf_allocVector(VECSXP, static_cast<R_xlen_t>(field_count)); }));
  // Has to run before settle_problems: a failure added to g after that would not reach problems.
  for (std::size_t f = 0; f < field_count; ++f) {
    if (plan.fields[f].kind == ColumnKind::dated) {
      poll_interrupt();
      dated_counts(plan.fields[f], f, g);
      // Only counts is read from here on, so the texts and states are given up early.
      g.dated[f].texts = TextColumn();
      g.dated[f].states = std::vector<std::uint8_t>();
    } else if (plan.fields[f].kind == ColumnKind::list) {
      poll_interrupt();
      // lists is protected and keeps these elements alive while later fields are converted.
      SET_VECTOR_ELT(lists, static_cast<R_xlen_t>(f), list_elements(plan.fields[f], f, g));
    }
    g.deferred[f].clear();
    g.deferred[f].shrink_to_fit();
  }

  settle_problems(g, problems);
  if (settings.stop_at_first && !problems.empty()) {
    // The problems are sorted by now, so the one kept is the earliest by reply, row and field, not
    // the one met first.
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
        // Logical cells are 0, 1 or NA_INTEGER, and R keeps logicals as ints with the same NA, so
        // they share the integer store.
        case ColumnKind::logical: column = integers_to_r(LGLSXP, g.integers[f], rows); break;
        case ColumnKind::level: column = integers_to_r(INTSXP, g.integers[f], rows); break;
        case ColumnKind::number: column = doubles_to_r(g.numbers[f], rows); break;
        case ColumnKind::text: column = g.texts[f].to_r(rows); break;
        case ColumnKind::dated: column = doubles_to_r(g.dated[f].counts, rows); break;
        case ColumnKind::list: column = list_to_r(VECTOR_ELT(lists, static_cast<R_xlen_t>(f)), rows); break;
      }
      // Stored before the attributes are set: columns is protected and keeps column alive while
      // they allocate.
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
