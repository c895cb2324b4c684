// repair_json's routine: many replies in one native call. The replies are
// repaired (and, for text, coerced and written) on worker threads a round at
// a time; only the calling thread makes R objects. Failures come back as
// data (position, message, kind) for the R function to raise or attach.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/batch_frame.h"
#include "lib/batch_run.h"
#include "lib/routines.h"
#include "repair/json_writer.h"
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

struct TextOutcome {
  // At most one of the two is set. Neither set means the reply has no text and no failure, and its
  // result element stays NA.
  std::optional<TextBuffer> json;
  std::optional<Problem> problem;
};

// Runs on a worker, so it must not touch the R API: each failure is returned as a Problem carrying
// the reply's 0-based index. The stages run in order (repair, coercion, writing, length check),
// and the first to fail ends the work on this reply.
TextOutcome text_of(const ReplyText& reply, std::size_t index, const BatchSettings& settings) {
  TextOutcome out;
  RepairedReply repaired = repair_reply(reply, index, settings);
  if (repaired.problem) {
    out.problem = std::move(repaired.problem);
    return out;
  }
  if (!repaired.document) return out;
  // Without a schema the text is written straight from the document. Coercion needs a JsonValue
  // tree, so that cost is paid just when a schema is given.
  if (settings.schema == nullptr) {
    out.json.emplace(to_json_text(*repaired.document));
  } else {
    Result<JsonValue, std::string> coerced = validate_and_coerce(*settings.schema, repaired.document->to_value());
    if (!coerced) {
      out.problem = validation_problem(index, coerced.error());
      return out;
    }
    const std::string text = to_json_text(coerced.value());
    out.json.emplace(text.data(), text.size());
  }
  // The calling thread casts this size to int for Rf_mkCharLenCE. 2147483647 bytes still pass; one
  // more would not fit the cast, so the text is dropped here and a repair problem takes its place.
  if (out.json->size() > static_cast<std::size_t>(INT_MAX)) {
    out.json.reset();
    out.problem = Problem{index, ProblemKind::repair, rhost::kStringTooLong};
  }
  return out;
}

// Workers fill the buffer run_rounds names by slot, and the calling thread later empties it into
// the result. Reply i is stored at i % kRepliesPerRound but read at i - begin, so the two agree
// only while each round begins at a multiple of kRepliesPerRound.
SEXP batch_as_text(const std::vector<ReplyText>& replies, const BatchSettings& settings,
                   std::vector<Problem>& problems) {
  const std::size_t count = replies.size();
  rhost::Protected result(rhost::unwind_protect([&] { return Rf_allocVector(STRSXP, static_cast<R_xlen_t>(count)); }));
  std::vector<TextOutcome> slots[2];
  run_rounds(
      count, settings.threads,
      [&](std::size_t i, int slot) { slots[slot][i % kRepliesPerRound] = text_of(replies[i], i, settings); },
      [&](std::size_t begin, std::size_t end, int slot) {
        std::vector<TextOutcome>& outcomes = slots[slot];
        // One guarded call covers the whole round. The lambda holds just references and plain
        // values, so an R error that jumps out of it skips no C++ destructor.
        rhost::unwind_protect([&] {
          for (std::size_t i = begin; i < end; ++i) {
            const TextOutcome& outcome = outcomes[i - begin];
            SEXP element = R_NaString;
            if (outcome.json) {
              element = Rf_mkCharLenCE(outcome.json->data(), static_cast<int>(outcome.json->size()), CE_UTF8);
            }
            SET_STRING_ELT(result, static_cast<R_xlen_t>(i), element);
          }
          return R_NilValue;
        });
        // Collected outside the guarded call, since push_back may allocate C++ memory or throw.
        // Going through i in order keeps the problems sorted by reply.
        for (std::size_t i = begin; i < end; ++i) {
          if (outcomes[i - begin].problem) problems.push_back(std::move(*outcomes[i - begin].problem));
        }
        // Frees the round's texts while keeping the buffer's length.
        outcomes.assign(outcomes.size(), TextOutcome());
        // The stop is decided per round: the whole round has been written by now, so problems may
        // hold several entries even with stop_at_first.
        return !(settings.stop_at_first && !problems.empty());
      },
      [&](std::size_t size, int slot) { slots[slot].assign(size, TextOutcome()); });
  return result.get();
}

// ---------------------------------------------------------------------------
// Objects: repair on the workers, conversion to R on the calling thread.

struct ObjectOutcome {
  std::optional<JsonDocument> document;  // without a schema
  std::optional<JsonValue> value;        // with one
  std::optional<Problem> problem;
};

// The worker stops short of coercion here. With a schema it just builds the tree, and validation
// happens later in schema_value_to_r on the calling thread.
ObjectOutcome objects_of(const ReplyText& reply, std::size_t index, const BatchSettings& settings) {
  ObjectOutcome out;
  RepairedReply repaired = repair_reply(reply, index, settings);
  out.problem = std::move(repaired.problem);
  if (!repaired.document) return out;
  if (settings.schema == nullptr) {
    out.document = std::move(repaired.document);
  } else {
    out.value.emplace(repaired.document->to_value());
  }
  return out;
}

// Elements of a new R list start as NULL, so a reply that fails or yields nothing needs no store
// of its own.
SEXP batch_as_objects(const std::vector<ReplyText>& replies, const BatchSettings& settings,
                      std::vector<Problem>& problems) {
  const std::size_t count = replies.size();
  rhost::Protected result(rhost::unwind_protect([&] { return Rf_allocVector(VECSXP, static_cast<R_xlen_t>(count)); }));
  std::vector<ObjectOutcome> slots[2];
  run_rounds(
      count, settings.threads,
      [&](std::size_t i, int slot) { slots[slot][i % kRepliesPerRound] = objects_of(replies[i], i, settings); },
      [&](std::size_t begin, std::size_t end, int slot) {
        std::vector<ObjectOutcome>& outcomes = slots[slot];
        for (std::size_t i = begin; i < end; ++i) {
          ObjectOutcome& outcome = outcomes[i - begin];
          const R_xlen_t at = static_cast<R_xlen_t>(i);
          if (outcome.document) {
            const JsonDocument& document = *outcome.document;
            rhost::unwind_protect([&] {
              SET_VECTOR_ELT(result, at, json_document_to_r(document, settings.policy));
              return R_NilValue;
            });
          } else if (outcome.value) {
            // The converted object is unprotected until it is stored in the result, so no R
            // allocation may come between these two steps.
            Result<SEXP, std::string> converted = schema_value_to_r(*settings.schema, *outcome.value);
            if (converted) {
              SET_VECTOR_ELT(result, at, converted.value());
            } else {
              // A validation failure joins the outcome here, so the push below handles it just
              // like a repair failure from the worker.
              outcome.problem = validation_problem(i, converted.error());
            }
          }
          if (outcome.problem) problems.push_back(std::move(*outcome.problem));
          // Cleared per reply rather than per round, so each parsed document is released before
          // the next one is converted.
          outcome = ObjectOutcome();
          // Unlike the text form, this stops at the very reply that failed: if reply 3 of a round
          // fails, the later ones are not converted and stay NULL.
          if (settings.stop_at_first && !problems.empty()) return false;
        }
        return true;
      },
      [&](std::size_t size, int slot) { slots[slot].assign(size, ObjectOutcome()); });
  return result.get();
}

// ---------------------------------------------------------------------------
// The arguments, the schema, and the result R receives.

const char* kind_name(ProblemKind kind) {
  switch (kind) {
    case ProblemKind::argument: return "argument";
    case ProblemKind::repair: return "repair";
    case ProblemKind::schema: return "schema";
    case ProblemKind::validation: return "validation";
  }
  return "repair";
}

// list(value, index, message, kind): index 1-based, NA for a failure of the
// whole call (an unusable schema).
SEXP batch_result(SEXP value, const std::vector<Problem>& problems, bool whole_call) {
  // The caller must keep value protected, because the first allocation here can trigger a
  // collection before value is stored in the list.
  return rhost::unwind_protect([&] {
    const R_xlen_t count = static_cast<R_xlen_t>(problems.size());
    SEXP out = Rf_protect(Rf_allocVector(VECSXP, 4));
    SET_VECTOR_ELT(out, 0, value);
    // Each vector is stored in the protected list right after it is allocated, so the one protect
    // on the list covers them all.
    SEXP index = Rf_allocVector(REALSXP, count);
    SET_VECTOR_ELT(out, 1, index);
    SEXP message = Rf_allocVector(STRSXP, count);
    SET_VECTOR_ELT(out, 2, message);
    SEXP kind = Rf_allocVector(STRSXP, count);
    SET_VECTOR_ELT(out, 3, kind);
    for (R_xlen_t k = 0; k < count; ++k) {
      const Problem& problem = problems[static_cast<std::size_t>(k)];
      // The index is a double, so positions past R's integer range still fit. Reply 0 is reported
      // as 1.
      REAL(index)[k] = whole_call ? NA_REAL : static_cast<double>(problem.index) + 1;
      SET_STRING_ELT(message, k, Rf_mkCharLenCE(problem.message.data(), static_cast<int>(problem.message.size()), CE_UTF8));
      SET_STRING_ELT(kind, k, Rf_mkChar(kind_name(problem.kind)));
    }
    Rf_unprotect(1);
    return out;
  });
}

SEXP whole_call_failure(ProblemKind kind, std::string message) {
  // The index 0 is a filler: whole_call makes batch_result write NA in its place.
  std::vector<Problem> problems{Problem{0, kind, std::move(message)}};
  return batch_result(R_NilValue, problems, true);
}

// Exact match; any other text, misspellings included, selects the text form.
BatchForm form_from_text(std::string_view text) {
  if (text == "objects") return BatchForm::objects;
  if (text == "data.frame") return BatchForm::data_frame;
  return BatchForm::text;
}

// Integer type is required, so 4L is accepted and the double 4 raises an error. NA, zero and
// negative counts fall back to one thread.
int thread_count(SEXP threads) {
  if (TYPEOF(threads) != INTSXP || XLENGTH(threads) != 1) {
    rhost::throw_r_error("threads must be a single integer");
  }
  const int n = rhost::first_integer(threads);
  return n == NA_INTEGER || n < 1 ? 1 : n;
}

const char* kFrameNeedsRecords =
    "as = \"data.frame\" needs a schema of type object, or of type array whose items are objects";

// Reads every setting first, then settles the schema, then runs the chosen form. Wrong argument
// types are thrown as errors, while an unusable schema comes back as a whole-call failure before
// any reply is read.
SEXP repair_json_batch(SEXP x, SEXP schema, SEXP form_arg, SEXP stop_at_first, SEXP int64, SEXP threads,
                       SEXP mode) {
  rhost::ProtectedArguments held(x, schema, form_arg, stop_at_first, int64, threads, mode);
  if (TYPEOF(x) != STRSXP) rhost::throw_r_error(rhost::kExpectedCharacter + std::string("for x"));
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
    // A handle is tried first. If it is refused, the reason is dropped and the same argument is
    // read as a schema definition, whose own error is the one reported.
    Result<const Schema*, BuiltSchemaRefusal> handle = get_built_schema(schema);
    if (handle) {
      settings.schema = handle.value();
    } else {
      Result<Schema, std::string> definition = build_schema(schema);
      if (!definition) {
        return whole_call_failure(ProblemKind::schema,
                                  std::string(schema_messages::kInvalidSchemaPrefix) + definition.error());
      }
      built.emplace(std::move(definition).value());
      // settings.schema points into built, which is declared outside this block so that it
      // outlives the batch run.
      settings.schema = &*built;
    }
  }
  // Checked just when a schema is given; without one, frame_of_records takes the replies as they
  // are.
  if (form == BatchForm::data_frame && settings.schema != nullptr && !schema_gives_rows(*settings.schema)) {
    return whole_call_failure(ProblemKind::argument, kFrameNeedsRecords);
  }

  const std::vector<ReplyText> replies = read_reply_texts(x);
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
  // The batch functions give up their own protection on return, so the value must be protected
  // again before batch_result allocates.
  rhost::Protected kept(value);
  return batch_result(kept, problems, false);
}

}  // namespace

}  // namespace mendora

// The entry point R calls. The whole body runs inside call_boundary because a C++ exception must
// not travel up into R's C code.
extern "C" SEXP wrap__repair_json_batch(SEXP x, SEXP schema, SEXP as, SEXP stop_at_first, SEXP int64, SEXP threads,
                                        SEXP repair) {
  return mendora::rhost::call_boundary("repair_json_batch", [&] {
    return mendora::repair_json_batch(x, schema, as, stop_at_first, int64, threads, repair);
  });
}
