// The data-frame form without a schema: records to columns, as R users know
// it from reading JSON records elsewhere. Workers repair; the calling thread
// walks each repaired document (in the order its members were written) and
// files every value under its key's column. Once all rows are in, each
// column takes the type its values share: logical < integer < (integer64)
// < double < character, and a list where arrays or objects appear.
#include <algorithm>
#include <climits>
#include <cstring>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "json_to_r/r_string_limits.h"
#include "lib/batch/columns.h"
#include "lib/batch/frame.h"
#include "repair/json/json_writer.h"
#include "rhost/protect.h"
#include "rhost/unwind.h"
#include "schema/value_debug.h"

namespace mendora {

namespace {

using Index = JsonDocument::Index;

// "Expected an object or an array of objects, got {debug}"
constexpr char kExpectedRecords[] = "Expected an object or an array of objects, got ";

// What a worker leaves of one reply: a problem and no rows, or rows given as node indices into
// document. The document travels along because keys and values are read from it only when the rows
// are filed.
struct ReplyRecords {
  std::optional<Problem> problem;
  std::optional<JsonDocument> document;
  std::vector<Index> rows;  // object nodes; kNoObject for a row of NAs
  bool from_array = false;
};

// A mark, not a node: such a row is counted but nothing is filed for it, so it has no cell in any
// column.
constexpr Index kNoObject = static_cast<Index>(-1);

// Decides what the rows of a reply are without filing any value. A null or a reply without a
// document gives one row of NAs, an object one row, an empty array none, and [{"a":1}, null] two,
// the second of NAs. One element of another kind fails the whole reply, not just its row.
ReplyRecords records_of(const ReplyText& reply, std::size_t index, const BatchSettings& settings,
                        WorkerScratch& scratch) {
  ReplyRecords out;
  RepairedReply repaired = repair_reply(reply, index, settings, scratch);
  if (repaired.problem) {
    out.problem = std::move(repaired.problem);
    return out;
  }
  if (!repaired.document) {
    out.rows.push_back(kNoObject);
    return out;
  }
  const JsonDocument& document = *repaired.document;
  // Text R cannot hold is this reply's problem, found before the calling
  // thread would meet it, where it could only end the call.
  const std::string_view refusal = first_r_string_refusal(document);
  if (!refusal.empty()) {
    out.problem = Problem{index, rhost::ErrorKind::Conversion, std::string(refusal)};
    return out;
  }
  const Index root = document.root();
  switch (document.kind(root)) {
    case JsonKind::Null: out.rows.push_back(kNoObject); break;
    case JsonKind::Object: out.rows.push_back(root); break;
    case JsonKind::Array: {
      // Set before the elements are checked, so even an array that fails gives the result its
      // .reply column.
      out.from_array = true;
      bool records = true;
      document.for_each_element(root, [&](Index e) {
        const JsonKind kind = document.kind(e);
        if (kind == JsonKind::Object) {
          out.rows.push_back(e);
        } else if (kind == JsonKind::Null) {
          out.rows.push_back(kNoObject);
        } else {
          records = false;
        }
      });
      if (!records) {
        // The calling thread walks the rows whether or not there is a problem, and a failed reply
        // hands over no document, so records collected before the bad element must go.
        out.rows.clear();
        std::string message(kExpectedRecords);
        append_value_debug_text(message, document.to_value());
        out.problem = Problem{index, rhost::ErrorKind::Validation, std::move(message)};
        return out;
      }
      break;
    }
    default: {
      std::string message(kExpectedRecords);
      append_value_debug_text(message, document.to_value());
      out.problem = Problem{index, rhost::ErrorKind::Validation, std::move(message)};
      return out;
    }
  }
  // Moved only at the end, since document above refers to it. The entries of rows are node
  // numbers, not pointers, and stay valid.
  out.document = std::move(repaired.document);
  return out;
}

// ---------------------------------------------------------------------------
// Columns.

// Ordered as the types a column can take, from narrowest to widest.
enum class Rank : std::uint8_t { none, logical, integer, integer64, number, text, list };

// One value as filed; kind says which of the other members counts. Strings and trees live in the
// column, so a slot means something only together with the column the cell belongs to.
struct RecordCell {
  JsonKind kind;
  bool boolean;
  JsonNumber number;
  std::uint32_t slot;  // strings: index of the text; arrays, objects: in trees
};

// A sparse column: rows and cells run in parallel, and a row whose member is missing or null has
// no entry. With 5, null and "ab" in rows 0 to 2, rows is {0, 2}, and "ab" has slot 0 with
// text_ends {2}, since slots count texts and trees separately.
struct RecordColumn {
  std::string name;
  std::vector<std::uint32_t> rows;  // gathered rows holding a cell, ascending
  std::vector<RecordCell> cells;
  std::string text_bytes;  // the strings back to back
  std::vector<std::size_t> text_ends;
  std::vector<JsonValue> trees;
  // The widest rank among the cells so far. It stays none while only nulls were seen, and the
  // column then comes out logical and all NA.
  Rank rank = Rank::none;

  // Only the ends are stored, so a text begins where the one before it ends: with text_ends {2,
  // 5}, slot 1 is the three bytes from offset 2. The view holds until text_bytes next changes.
  std::string_view text(std::uint32_t slot) const {
    const std::size_t begin = slot == 0 ? 0 : text_ends[slot - 1];
    return std::string_view(text_bytes).substr(begin, text_ends[slot] - begin);
  }
};

bool in_integer_range(const JsonNumber& n) {
  switch (n.kind()) {
    case JsonNumber::Kind::Unsigned: return n.as_unsigned() <= static_cast<std::uint64_t>(INT_MAX);
    case JsonNumber::Kind::Signed: return n.as_signed() >= INT_MIN;
    case JsonNumber::Kind::Float: break;
  }
  return false;
}

// Beyond INT64_MAX no signed 64-bit integer holds the value, so integer64 is no choice for it.
// 9223372036854775808 is the first such number.
bool is_huge(const JsonNumber& n) {
  return n.kind() == JsonNumber::Kind::Unsigned && n.as_unsigned() > static_cast<std::uint64_t>(INT64_MAX);
}

// The narrowest rank that holds this cell alone. 2147483647 is an integer; 2147483648 becomes
// text, integer64 or double by the policy; 9223372036854775808 is text under String and a double
// under the other two. A number of kind Float ranks as a double whatever its value.
Rank rank_of(const RecordCell& cell, Int64Policy policy) {
  switch (cell.kind) {
    case JsonKind::Null: return Rank::none;
    case JsonKind::Bool: return Rank::logical;
    case JsonKind::String: return Rank::text;
    case JsonKind::Array:
    case JsonKind::Object: return Rank::list;
    case JsonKind::Number: break;
  }
  const JsonNumber& n = cell.number;
  if (n.kind() == JsonNumber::Kind::Float) return Rank::number;
  if (in_integer_range(n)) return Rank::integer;
  if (is_huge(n)) return policy == Int64Policy::String ? Rank::text : Rank::number;
  switch (policy) {
    case Int64Policy::String: return Rank::text;
    case Int64Policy::Bit64: return Rank::integer64;
    case Int64Policy::Double: break;
  }
  return Rank::number;
}

// Everything filed so far. Columns stand in the order their keys first appeared. The rows counted
// here are gathered rows, not result rows: a failed reply adds none here but one to the result.
struct Records {
  std::vector<RecordColumn> columns;
  // Positions rather than pointers, because the columns move in memory as the vector grows.
  std::unordered_map<std::string, std::size_t> column_of;
  std::size_t rows = 0;
  struct Reply {
    std::size_t first_row;
    std::uint32_t row_count;
    bool failed;
  };
  std::vector<Reply> replies;
  bool any_array = false;
};

// Finds the key's column or makes it on first sight. Earlier rows need no filling then, since a
// row without an entry reads as missing. The reference holds only until the next call, which may
// move the columns.
RecordColumn& column_named(Records& records, std::string_view key) {
  auto found = records.column_of.find(std::string(key));
  if (found != records.column_of.end()) return records.columns[found->second];
  records.column_of.emplace(std::string(key), records.columns.size());
  records.columns.push_back(RecordColumn());
  records.columns.back().name = std::string(key);
  return records.columns.back();
}

// Adds one cell and widens the column if needed. Rows must come in ascending order with at most
// one value per row, because for_each_cell walks them once, forwards. A null leaves no entry, but
// its column exists by now, so a key that is always null still shows in the frame.
void file_value(RecordColumn& column, std::size_t row, const JsonDocument& document, Index value, Int64Policy policy) {
  RecordCell cell{document.kind(value), false, JsonNumber::from_unsigned(0), 0};
  switch (cell.kind) {
    case JsonKind::Null: return;
    case JsonKind::Bool: cell.boolean = document.as_bool(value); break;
    case JsonKind::Number: cell.number = document.as_number(value); break;
    case JsonKind::String:
      // The count before the push is the new text's slot. text_bytes and text_ends have to grow
      // together, or text() would cut in the wrong places.
      cell.slot = static_cast<std::uint32_t>(column.text_ends.size());
      column.text_bytes.append(document.as_string(value));
      column.text_ends.push_back(column.text_bytes.size());
      break;
    case JsonKind::Array:
    case JsonKind::Object:
      cell.slot = static_cast<std::uint32_t>(column.trees.size());
      column.trees.push_back(document.to_value(value));
      break;
  }
  const Rank rank = rank_of(cell, policy);
  // The rank never falls. The values true, 3 and 2.5 raise it from logical to integer to number,
  // and the column comes out as 1, 3, 2.5.
  if (rank > column.rank) column.rank = rank;
  column.rows.push_back(static_cast<std::uint32_t>(row));
  column.cells.push_back(cell);
}

// The members of an object in the order they were written; of a repeated
// key the last value counts, at the key's first place.
void file_object(Records& records, std::size_t row, const JsonDocument& document, Index object, Int64Policy policy) {
  // Members are collected before any is filed, so that a repeated key leaves a single cell for the
  // row: {"a":1,"b":2,"a":3} files a as 3 and then b as 2.
  std::vector<std::pair<std::string_view, Index>> members;
  std::unordered_map<std::string_view, std::size_t> seen;
  const Index end = document.next(object);
  // An object with keys_in_order set is taken to have no repeated key, and its members skip the
  // lookup.
  const bool may_repeat = !document.node(object).keys_in_order;
  // The nodes lie in one flat run: a key, its value right behind it, then whatever that value
  // contains. next(key + 1) steps over the whole value to the following key.
  for (Index key = object + 1; key < end; key = document.next(key + 1)) {
    const std::string_view name = document.as_string(key);
    if (may_repeat) {
      auto [place, fresh] = seen.emplace(name, members.size());
      if (!fresh) {
        members[place->second].second = key + 1;
        continue;
      }
    }
    members.emplace_back(name, key + 1);
  }
  for (const auto& [name, value] : members) file_value(column_named(records, name), row, document, value, policy);
}

// ---------------------------------------------------------------------------
// Filling R vectors.

void append_cell_text(std::string& out, const RecordColumn& column, const RecordCell& cell) {
  // A text column can hold cells that were not strings; they are spelled as in JSON, so true
  // beside "a" becomes "true".
  switch (cell.kind) {
    case JsonKind::Bool: out.append(cell.boolean ? "true" : "false"); return;
    case JsonKind::Number: append_json_number(out, cell.number); return;
    case JsonKind::String: out.append(column.text(cell.slot)); return;
    default: return;
  }
}

// Called for columns of rank integer or integer64 only. A Float or a value above INT64_MAX would
// have widened the column further, so the cast does not overflow.
std::int64_t cell_int64(const RecordCell& cell) {
  if (cell.kind == JsonKind::Bool) return cell.boolean ? 1 : 0;
  return cell.number.kind() == JsonNumber::Kind::Unsigned ? static_cast<std::int64_t>(cell.number.as_unsigned())
                                                          : cell.number.as_signed();
}

// An integer in a double column can lose its last digits beyond 2^53: 9007199254740993 becomes
// 9007199254740992.
double cell_double(const RecordCell& cell) {
  if (cell.kind == JsonKind::Bool) return cell.boolean ? 1 : 0;
  return cell.number.to_double();
}

// Calls fill(r, cell) for every result row r whose gathered row has a cell.
template <typename Fill>
void for_each_cell(const RecordColumn& column, const RowMap& rows, Fill fill) {
  // Merges two ascending lists in one pass, so next never moves back and rows must name gathered
  // rows in rising order. With column.rows {0, 2} and rows {0, kNaRow, 1, 2}, fill is called for r
  // = 0 and r = 3.
  std::size_t next = 0;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    if (rows[r] == kNaRow) continue;
    while (next < column.rows.size() && column.rows[next] < rows[r]) ++next;
    if (next < column.rows.size() && column.rows[next] == rows[r]) fill(r, column.cells[next]);
  }
}

// The JsonValue a scalar cell stands for, for the list column.
JsonValue cell_value(const RecordColumn& column, const RecordCell& cell) {
  switch (cell.kind) {
    case JsonKind::Bool: return JsonValue::boolean(cell.boolean);
    case JsonKind::Number: return JsonValue::number(cell.number);
    case JsonKind::String: return JsonValue::string(std::string(column.text(cell.slot)));
    default: return JsonValue();
  }
}

// Each cell is converted on its own, so 1, "a" and [2] keep their own types side by side. Rows
// without a cell stay NULL, as R fills a new list with it.
SEXP list_column(const RecordColumn& column, const RowMap& rows, Int64Policy policy) {
  rhost::Protected out(rhost::unwind_protect([&] { return Rf_allocVector(VECSXP, static_cast<R_xlen_t>(rows.size())); }));
  for_each_cell(column, rows, [&](std::size_t r, const RecordCell& cell) {
    const bool tree = cell.kind == JsonKind::Array || cell.kind == JsonKind::Object;
    const JsonValue scalar = tree ? JsonValue() : cell_value(column, cell);
    const JsonValue& value = tree ? column.trees[cell.slot] : scalar;
    // An R allocation can fail with a jump that skips C++ destructors, so the conversion runs
    // inside unwind_protect, while scalar, which owns memory, is made outside it.
    rhost::unwind_protect([&] {
      SET_VECTOR_ELT(out, static_cast<R_xlen_t>(r), json_value_to_r(value, policy));
      return R_NilValue;
    });
  });
  return out.get();
}

SEXP text_column(const RecordColumn& column, const RowMap& rows) {
  rhost::Protected out(rhost::unwind_protect([&] { return Rf_allocVector(STRSXP, static_cast<R_xlen_t>(rows.size())); }));
  // R fills a new string vector with empty strings, so rows without a cell would not read as NA
  // without this pass.
  for (std::size_t r = 0; r < rows.size(); ++r) SET_STRING_ELT(out, static_cast<R_xlen_t>(r), R_NaString);
  std::string text;
  for_each_cell(column, rows, [&](std::size_t r, const RecordCell& cell) {
    text.clear();
    append_cell_text(text, column, cell);
    rhost::unwind_protect([&] {
      SET_STRING_ELT(out, static_cast<R_xlen_t>(r), Rf_mkCharLenCE(text.data(), static_cast<int>(text.size()), CE_UTF8));
      return R_NilValue;
    });
  });
  return out.get();
}

// Each branch fills the vector with its type's NA, then overwrites the rows that have a cell. The
// results are unprotected on return, so the caller must store them before R allocates again. Only
// the integer64 branch needs protection inside, since setting its class allocates.
SEXP atomic_column(const RecordColumn& column, const RowMap& rows) {
  const R_xlen_t length = static_cast<R_xlen_t>(rows.size());
  switch (column.rank) {
    case Rank::none:
    case Rank::logical: {
      SEXP out = rhost::unwind_protect([&] { return Rf_allocVector(LGLSXP, length); });
      std::fill(LOGICAL(out), LOGICAL(out) + length, NA_LOGICAL);
      for_each_cell(column, rows, [&](std::size_t r, const RecordCell& cell) {
        if (cell.kind == JsonKind::Bool) LOGICAL(out)[r] = cell.boolean ? 1 : 0;
      });
      return out;
    }
    case Rank::integer: {
      SEXP out = rhost::unwind_protect([&] { return Rf_allocVector(INTSXP, length); });
      std::fill(INTEGER(out), INTEGER(out) + length, NA_INTEGER);
      for_each_cell(column, rows, [&](std::size_t r, const RecordCell& cell) {
        if (cell.kind != JsonKind::Null) INTEGER(out)[r] = static_cast<int>(cell_int64(cell));
      });
      return out;
    }
    case Rank::integer64: {
      rhost::Protected out(rhost::unwind_protect([&] { return Rf_allocVector(REALSXP, length); }));
      // bit64's NA is the smallest 64-bit integer.
      const std::int64_t na = INT64_MIN;
      for (R_xlen_t r = 0; r < length; ++r) std::memcpy(&REAL(out)[r], &na, sizeof na);
      for_each_cell(column, rows, [&](std::size_t r, const RecordCell& cell) {
        if (cell.kind == JsonKind::Null) return;
        const std::int64_t bits = cell_int64(cell);
        // The vector is one of doubles whose eight bytes are read as an integer, so the bits are
        // copied; a plain assignment would convert the value and change them.
        std::memcpy(&REAL(out)[r], &bits, sizeof bits);
      });
      rhost::unwind_protect([&] {
        Rf_setAttrib(out, R_ClassSymbol, Rf_mkString("integer64"));
        return R_NilValue;
      });
      return out.get();
    }
    // Only number arrives here, as column_to_r has sent text and list elsewhere.
    default: {
      SEXP out = rhost::unwind_protect([&] { return Rf_allocVector(REALSXP, length); });
      std::fill(REAL(out), REAL(out) + length, NA_REAL);
      for_each_cell(column, rows, [&](std::size_t r, const RecordCell& cell) {
        if (cell.kind != JsonKind::Null) REAL(out)[r] = cell_double(cell);
      });
      return out;
    }
  }
}

// Chooses by the final rank, so it may run only once every row is filed: a later value could still
// widen the column.
SEXP column_to_r(const RecordColumn& column, const RowMap& rows, Int64Policy policy) {
  switch (column.rank) {
    case Rank::list: return list_column(column, rows, policy);
    case Rank::text: return text_column(column, rows);
    default: return atomic_column(column, rows);
  }
}

}  // namespace

// Gathers all rows first, then maps them to result rows, then converts column by column. When
// stop_at_first is set and a reply failed, it returns R_NilValue and leaves one problem.
SEXP frame_of_records(const std::vector<ReplyText>& replies, const BatchSettings& settings,
                      std::vector<Problem>& problems) {
  Records records;
  auto work = [&](std::size_t i, ReplyRecords& slot, WorkerScratch& scratch) {
    slot = records_of(replies[i], i, settings, scratch);
  };
  // Must be given the replies in order: each one's index is its place in records.replies, and rows
  // are numbered as they come.
  auto take = [&](std::size_t begin, std::size_t end, ReplyRecords* slots) {
    for (std::size_t i = begin; i < end; ++i) {
      ReplyRecords& outcome = slots[i - begin];
      Records::Reply reply{records.rows, 0, outcome.problem.has_value()};
      if (outcome.problem) problems.push_back(std::move(*outcome.problem));
      records.any_array = records.any_array || outcome.from_array;
      for (Index object : outcome.rows) {
        if (object != kNoObject) file_object(records, records.rows, *outcome.document, object, settings.policy);
        ++records.rows;
        ++reply.row_count;
      }
      records.replies.push_back(reply);
      // The document is freed when a worker next fills the slot: the thread
      // that allocated it, most often.
    }
    return !(settings.stop_at_first && !problems.empty());
  };
  run_batch<ReplyRecords>(replies.size(), settings, work, take);
  if (settings.stop_at_first && !problems.empty()) {
    // The range that met the failure is still taken to its end and may have added more problems;
    // the first one stays.
    problems.resize(1);
    return R_NilValue;
  }

  // A failed reply is one row of NAs; a reply of an empty array has none.
  RowMap rows;
  std::vector<std::int32_t> reply_of_row;
  for (std::size_t index = 0; index < records.replies.size(); ++index) {
    const Records::Reply& reply = records.replies[index];
    // A failed reply has a row_count of 0, so the loop below adds nothing for it. An array of two
    // records, a failed reply and a single object give rows {0, 1, kNaRow, 2} and reply_of_row {1,
    // 1, 2, 3}.
    if (reply.failed) {
      rows.push_back(kNaRow);
      reply_of_row.push_back(static_cast<std::int32_t>(index + 1));
    }
    for (std::size_t k = 0; k < reply.row_count; ++k) {
      rows.push_back(reply.first_row + k);
      reply_of_row.push_back(static_cast<std::int32_t>(index + 1));
    }
  }

  // Without an array each reply gives exactly one row, and the row number alone tells the reply,
  // so .reply is left out.
  const std::size_t offset = records.any_array ? 1 : 0;
  std::vector<std::string> names;
  if (records.any_array) names.emplace_back(".reply");
  for (const RecordColumn& column : records.columns) names.push_back(column.name);
  rhost::Protected columns(rhost::unwind_protect([&] { return Rf_allocVector(VECSXP, static_cast<R_xlen_t>(names.size())); }));
  if (records.any_array) {
    rhost::unwind_protect([&] {
      SET_VECTOR_ELT(columns, 0, reply_column(reply_of_row));
      return R_NilValue;
    });
  }
  for (std::size_t c = 0; c < records.columns.size(); ++c) {
    poll_interrupt();
    SET_VECTOR_ELT(columns, static_cast<R_xlen_t>(c + offset), column_to_r(records.columns[c], rows, settings.policy));
    // Frees the gathered values as soon as their R vector exists, so both copies are held for one
    // column at a time.
    records.columns[c] = RecordColumn();
  }
  return rhost::unwind_protect([&] {
    SEXP column_names = Rf_protect(utf8_names(names));
    SEXP frame = make_data_frame(columns, column_names, rows.size());
    Rf_unprotect(1);
    return frame;
  });
}

}  // namespace mendora
