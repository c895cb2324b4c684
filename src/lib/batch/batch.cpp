// repair_json's routine: many replies in one native call. The replies are
// repaired (and, for text, coerced and written) on worker threads; only the
// calling thread makes R objects. Failures come back as
// data (position, message, kind) for the R function to raise or attach.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json_to_r/r_string_limits.h"
#include "lib/batch/dated.h"
#include "lib/batch/frame.h"
#include "lib/batch/run.h"
#include "lib/registration/routines.h"
#include "repair/json/json_writer.h"
#include "rhost/args.h"
#include "rhost/boundary.h"
#include "rhost/elements.h"
#include "rhost/messages.h"
#include "rhost/protect.h"
#include "rhost/unwind.h"
#include "schema/build.h"
#include "schema/coerce.h"
#include "schema/handle.h"
#include "schema/messages.h"
#include "schema/to_r.h"

namespace mendora {

namespace {

enum class BatchForm { text, objects, data_frame };

// ---------------------------------------------------------------------------
// Text: repair, coercion and writing all on the workers.

// Above about this many bytes a reply's text or document is handed over
// rather than copied into a slot, and let go once taken: a slot then keeps
// no more than this between replies, and such large blocks cost little to
// free from another thread against what they cost to make.
constexpr std::size_t kCopiedUpTo = std::size_t(64) << 10;

struct TextSlot {
  TextBuffer json;  // kept between replies: its capacity is reused
  bool has_json = false;
  std::optional<Problem> problem;
  std::vector<DatedLeaf> dated;  // read on the calling thread
};

// The slot's text becomes `text`. On a pool it is copied into the slot's own
// buffer, so the thread that made `text` is the one that frees it; one
// thread frees what it made anyway, and takes it as it is.
void keep_text(TextSlot& slot, TextBuffer&& text, bool pooled) {
  if (!pooled || text.size() > kCopiedUpTo) {
    slot.json = std::move(text);
  } else {
    slot.json.assign(text.data(), text.size());
  }
  slot.has_json = true;
}

void text_into(TextSlot& slot, const ReplyText& reply, std::size_t index, const BatchSettings& settings,
               WorkerScratch& scratch) {
  slot.has_json = false;
  slot.problem.reset();
  slot.dated.clear();
  RepairedReply repaired = repair_reply(reply, index, settings, scratch);
  if (repaired.problem) {
    slot.problem = std::move(repaired.problem);
    return;
  }
  if (!repaired.document) return;
  if (settings.schema == nullptr) {
    keep_text(slot, to_json_text(*repaired.document), settings.threads > 1);
  } else {
    BatchCoercion coerced = coerce_for_batch(*settings.schema, repaired.document->to_value());
    slot.dated = std::move(coerced.dated);
    if (!coerced.value) {
      slot.problem = validation_problem(index, coerced.failure, std::move(coerced.failed_path));
      return;
    }
    const std::string text = to_json_text(*coerced.value);
    slot.json.assign(text.data(), text.size());
    slot.has_json = true;
  }
  if (slot.json.size() > static_cast<std::size_t>(INT_MAX)) {
    slot.has_json = false;
    slot.json = TextBuffer();
    slot.problem = Problem{index, rhost::ErrorKind::Repair, rhost::kStringTooLong};
  }
}

// A date R cannot read comes before any failure the coercion met after it.
void settle_dated_leaves(TextSlot* slots, std::size_t size, std::size_t begin) {
  std::vector<const std::vector<DatedLeaf>*> lists;
  std::vector<std::size_t> owners;
  for (std::size_t k = 0; k < size; ++k) {
    if (slots[k].dated.empty()) continue;
    lists.push_back(&slots[k].dated);
    owners.push_back(k);
  }
  if (lists.empty()) return;
  std::vector<std::optional<DatedFailure>> failures = first_dated_failures(lists);
  for (std::size_t j = 0; j < owners.size(); ++j) {
    if (!failures[j]) continue;
    TextSlot& slot = slots[owners[j]];
    slot.has_json = false;
    slot.problem = validation_problem(begin + owners[j], failures[j]->message, std::move(failures[j]->path));
  }
}

SEXP batch_as_text(const std::vector<ReplyText>& replies, const BatchSettings& settings,
                   std::vector<Problem>& problems) {
  const std::size_t count = replies.size();
  rhost::Protected result(rhost::unwind_protect([&] { return Rf_allocVector(STRSXP, static_cast<R_xlen_t>(count)); }));
  auto work = [&](std::size_t i, TextSlot& slot, WorkerScratch& scratch) {
    text_into(slot, replies[i], i, settings, scratch);
  };
  auto take = [&](std::size_t begin, std::size_t end, TextSlot* slots) {
    settle_dated_leaves(slots, end - begin, begin);
    rhost::unwind_protect([&] {
      for (std::size_t i = begin; i < end; ++i) {
        const TextSlot& slot = slots[i - begin];
        SEXP element = R_NaString;
        if (slot.has_json) element = Rf_mkCharLenCE(slot.json.data(), static_cast<int>(slot.json.size()), CE_UTF8);
        SET_STRING_ELT(result, static_cast<R_xlen_t>(i), element);
      }
      return R_NilValue;
    });
    for (std::size_t i = begin; i < end; ++i) {
      TextSlot& slot = slots[i - begin];
      if (slot.problem) problems.push_back(std::move(*slot.problem));
      slot.problem.reset();
      if (slot.json.capacity() > kCopiedUpTo) slot.json = TextBuffer();
    }
    return !(settings.stop_at_first && !problems.empty());
  };
  // Dates are read by R several replies at a time.
  const std::size_t group = settings.schema != nullptr ? kRepliesPerRound : 1;
  run_batch<TextSlot>(count, settings, work, take, group);
  return result.get();
}

// ---------------------------------------------------------------------------
// Objects: repair on the workers, conversion to R on the calling thread.

struct ObjectSlot {
  JsonDocument document;  // kept between replies: its capacity is reused
  bool has_document = false;
  std::optional<BatchCoercion> coerced;  // with a schema
  std::optional<Problem> problem;
};

void objects_into(ObjectSlot& slot, const ReplyText& reply, std::size_t index, const BatchSettings& settings,
                  WorkerScratch& scratch) {
  slot.has_document = false;
  slot.coerced.reset();
  slot.problem.reset();
  RepairedReply repaired = repair_reply(reply, index, settings, scratch);
  slot.problem = std::move(repaired.problem);
  if (!repaired.document) return;
  if (settings.schema != nullptr) {
    slot.coerced.emplace(coerce_for_batch(*settings.schema, repaired.document->to_value()));
    return;
  }
  // Text R cannot hold is found here, where it can be this reply's problem
  // rather than an error that ends the call.
  const std::string_view refusal = first_r_string_refusal(*repaired.document);
  if (!refusal.empty()) {
    slot.problem = Problem{index, rhost::ErrorKind::Conversion, std::string(refusal)};
    return;
  }
  // Copied into the slot's own storage on a pool (the repairing thread frees
  // its document), handed over on one thread or when large.
  if (settings.threads > 1 && repaired.document->text_size_estimate() <= kCopiedUpTo) {
    slot.document = *repaired.document;
  } else {
    slot.document = std::move(*repaired.document);
  }
  slot.has_document = true;
}

// The R object of a coerced reply, or its problem. A failed coercion or
// conversion may have a date R cannot read before it, which then comes
// first; dates are read here only on that road, since the conversion reads
// them itself.
std::optional<Problem> object_of_coerced(const Schema& schema, BatchCoercion& coerced, std::size_t index,
                                         SEXP result) {
  std::optional<std::string> failure;
  std::string field;
  if (coerced.value) {
    Result<SEXP, std::string> converted = schema_value_to_r(schema, *coerced.value);
    if (converted) {
      SET_VECTOR_ELT(result, static_cast<R_xlen_t>(index), converted.value());
      return std::nullopt;
    }
    failure = converted.error();
  } else {
    failure = std::move(coerced.failure);
    field = std::move(coerced.failed_path);
  }
  if (!coerced.dated.empty()) {
    std::vector<std::optional<DatedFailure>> dated = first_dated_failures({&coerced.dated});
    if (dated[0]) return validation_problem(index, dated[0]->message, std::move(dated[0]->path));
  }
  return validation_problem(index, *failure, std::move(field));
}

SEXP batch_as_objects(const std::vector<ReplyText>& replies, const BatchSettings& settings,
                      std::vector<Problem>& problems) {
  const std::size_t count = replies.size();
  rhost::Protected result(rhost::unwind_protect([&] { return Rf_allocVector(VECSXP, static_cast<R_xlen_t>(count)); }));
  auto work = [&](std::size_t i, ObjectSlot& slot, WorkerScratch& scratch) {
    objects_into(slot, replies[i], i, settings, scratch);
  };
  auto take = [&](std::size_t begin, std::size_t end, ObjectSlot* slots) {
    for (std::size_t i = begin; i < end; ++i) {
      ObjectSlot& slot = slots[i - begin];
      const R_xlen_t at = static_cast<R_xlen_t>(i);
      if (slot.has_document) {
        const JsonDocument& document = slot.document;
        rhost::unwind_protect([&] {
          SET_VECTOR_ELT(result, at, json_document_to_r(document, settings.policy));
          return R_NilValue;
        });
        if (slot.document.text_size_estimate() > kCopiedUpTo) slot.document = JsonDocument();
      } else if (slot.coerced) {
        // The coerced value stays until a worker next fills the slot.
        slot.problem = object_of_coerced(*settings.schema, *slot.coerced, i, result);
      }
      if (slot.problem) problems.push_back(std::move(*slot.problem));
      slot.problem.reset();
      if (settings.stop_at_first && !problems.empty()) return false;
    }
    return true;
  };
  run_batch<ObjectSlot>(count, settings, work, take);
  return result.get();
}

// ---------------------------------------------------------------------------
// The arguments, the schema, and the result R receives.

// "repair" for mendora_repair_error: the R side turns the kind back into
// its class.
std::string_view kind_name(rhost::ErrorKind kind) {
  constexpr std::string_view prefix = "mendora_", suffix = "_error";
  const std::string_view name = rhost::error_kind_class(kind);
  return name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
}

// list(value, index, message, kind, field): index 1-based, NA for a failure
// of the whole call (an unusable schema); field NA for a failure of a whole
// reply.
SEXP batch_result(SEXP value, const std::vector<Problem>& problems, bool whole_call) {
  return rhost::unwind_protect([&] {
    const R_xlen_t count = static_cast<R_xlen_t>(problems.size());
    SEXP out = Rf_protect(Rf_allocVector(VECSXP, 5));
    SET_VECTOR_ELT(out, 0, value);
    SEXP index = Rf_allocVector(REALSXP, count);
    SET_VECTOR_ELT(out, 1, index);
    SEXP message = Rf_allocVector(STRSXP, count);
    SET_VECTOR_ELT(out, 2, message);
    SEXP kind = Rf_allocVector(STRSXP, count);
    SET_VECTOR_ELT(out, 3, kind);
    SEXP field = Rf_allocVector(STRSXP, count);
    SET_VECTOR_ELT(out, 4, field);
    for (R_xlen_t k = 0; k < count; ++k) {
      const Problem& problem = problems[static_cast<std::size_t>(k)];
      REAL(index)[k] = whole_call ? NA_REAL : static_cast<double>(problem.index) + 1;
      // A message quoting a value may hold a NUL, which no R string can: it
      // is cut there, as the single call's error cuts it.
      const std::string_view text = std::string_view(problem.message).substr(0, problem.message.find('\0'));
      SET_STRING_ELT(message, k, Rf_mkCharLenCE(text.data(), static_cast<int>(text.size()), CE_UTF8));
      const std::string_view name = kind_name(problem.kind);
      SET_STRING_ELT(kind, k, Rf_mkCharLen(name.data(), static_cast<int>(name.size())));
      SET_STRING_ELT(field, k,
                     problem.field.empty()
                         ? R_NaString
                         : Rf_mkCharLenCE(problem.field.data(), static_cast<int>(problem.field.size()), CE_UTF8));
    }
    Rf_unprotect(1);
    return out;
  });
}

SEXP whole_call_failure(rhost::ErrorKind kind, std::string message) {
  std::vector<Problem> problems{Problem{0, kind, std::move(message)}};
  return batch_result(R_NilValue, problems, true);
}

BatchForm form_from_text(std::string_view text) {
  if (text == "objects") return BatchForm::objects;
  if (text == "data.frame") return BatchForm::data_frame;
  return BatchForm::text;
}

int thread_count(SEXP threads) {
  if (TYPEOF(threads) != INTSXP || XLENGTH(threads) != 1) {
    rhost::throw_r_error(rhost::ErrorKind::Argument, "threads must be a single integer");
  }
  const int n = rhost::first_integer(threads);
  return n == NA_INTEGER || n < 1 ? 1 : n;
}

const char* kFrameNeedsRecords =
    "as = \"data.frame\" needs a schema of type object, or of type array whose items are objects";

SEXP repair_json_batch(SEXP x, SEXP schema, SEXP form_arg, SEXP stop_at_first, SEXP int64, SEXP threads,
                       SEXP mode) {
  rhost::ProtectedArguments held(x, schema, form_arg, stop_at_first, int64, threads, mode);
  if (TYPEOF(x) != STRSXP) rhost::throw_r_error(rhost::ErrorKind::Argument, rhost::kExpectedCharacter + std::string("for x"));
  BatchSettings settings;
  const BatchForm form = form_from_text(rhost::text_argument(form_arg, "as"));
  settings.stop_at_first = rhost::logical_argument(stop_at_first);
  settings.policy = int64_policy_from_text(rhost::text_argument(int64, "int64"));
  settings.threads = thread_count(threads);
  settings.options.mode =
      rhost::text_argument(mode, "repair") == "thorough" ? RepairMode::thorough : RepairMode::standard;

  // A built handle is read in place: it is an argument, so R keeps it alive
  // for the call, and nothing here changes it.
  std::optional<Schema> built;
  if (!Rf_isNull(schema)) {
    Result<const Schema*, BuiltSchemaRefusal> handle = get_built_schema(schema);
    if (handle) {
      settings.schema = handle.value();
    } else {
      Result<Schema, std::string> definition = build_schema(schema);
      if (!definition) {
        return whole_call_failure(rhost::ErrorKind::Schema,
                                  std::string(schema_messages::kInvalidSchemaPrefix) + definition.error());
      }
      built.emplace(std::move(definition).value());
      settings.schema = &*built;
    }
  }
  if (form == BatchForm::data_frame && settings.schema != nullptr && !schema_gives_rows(*settings.schema)) {
    return whole_call_failure(rhost::ErrorKind::Argument, kFrameNeedsRecords);
  }

  rhost::Protected held_strings(strings_held_for_call(x));
  const std::vector<ReplyText> replies = read_reply_texts(held_strings);
  std::vector<Problem> problems;
  SEXP value = R_NilValue;
  switch (form) {
    case BatchForm::text: value = batch_as_text(replies, settings, problems); break;
    case BatchForm::objects: value = batch_as_objects(replies, settings, problems); break;
    case BatchForm::data_frame:
      value = settings.schema != nullptr ? frame_with_schema(replies, settings, problems)
                                         : frame_of_records(replies, settings, problems);
      break;
  }
  rhost::Protected kept(value);
  return batch_result(kept, problems, false);
}

}  // namespace

}  // namespace mendora

extern "C" SEXP wrap__repair_json_batch(SEXP x, SEXP schema, SEXP as, SEXP stop_at_first, SEXP int64, SEXP threads,
                                        SEXP repair) {
  return mendora::rhost::call_boundary("repair_json_batch", [&] {
    return mendora::repair_json_batch(x, schema, as, stop_at_first, int64, threads, repair);
  });
}
