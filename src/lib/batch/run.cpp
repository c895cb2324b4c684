// The shared steps of a batch: reading x, repairing one reply, and the
// interrupt check between rounds.
#include "lib/batch/run.h"

#include <utility>

#include "lib/calls/messages.h"
#include "repair/json/json_reader.h"
#include "repair/json/json_writer.h"
#include "repair/text/utf8.h"
#include "rhost/args.h"
#include "rhost/boundary.h"
#include "rhost/messages.h"
#include "rhost/unwind.h"
#include "schema/leniency.h"
#include "schema/messages.h"

namespace mendora {

namespace {

constexpr const char* kArgumentName = "x";

std::string invalid_utf8_message() {
  return std::string(rhost::kInvalidUtf8Prefix) + kArgumentName + rhost::kInvalidUtf8Suffix;
}

ReplyText read_element(SEXP element) {
  ReplyText reply;
  if (element == R_NaString) return reply;
  // Text R holds as UTF-8 is checked by a worker; any other is read here by
  // the rules of a single text argument, since it may need R to translate.
  if (Rf_getCharCE(element) == CE_UTF8) {
    reply.text = std::string_view(R_CHAR(element), static_cast<std::size_t>(LENGTH(element)));
    reply.state = ReplyText::State::unchecked_utf8;
    return reply;
  }
  try {
    reply.text = rhost::utf8_string_element(element, kArgumentName);
    reply.state = ReplyText::State::ready;
  } catch (const rhost::RError&) {
    // The only refusal of an element is its encoding.
    reply.state = ReplyText::State::refused;
  }
  return reply;
}

// The thorough repair also takes the schema's lenient readings. Every form
// reads the document, so the document is what changes: through text, the
// one road between a value and a document.
void apply_lenient_readings(const Schema& schema, JsonDocument& document) {
  if (!may_need_lenient_reading(schema, document)) return;
  std::optional<JsonValue> changed = lenient_reading(schema, document.to_value());
  if (!changed) return;
  Result<JsonDocument, JsonReadError> reread = read_json_document(to_json_text(*changed), Utf8Check::AlreadyValid);
  if (reread) document = std::move(reread).value();
}

}  // namespace

SEXP strings_held_for_call(SEXP x) {
  if (!ALTREP(x)) return x;
  // Getting an element of an ALTREP vector may allocate, or fail.
  return rhost::unwind_protect([&] {
    const R_xlen_t count = XLENGTH(x);
    SEXP plain = Rf_protect(Rf_allocVector(STRSXP, count));
    for (R_xlen_t i = 0; i < count; ++i) SET_STRING_ELT(plain, i, STRING_ELT(x, i));
    Rf_unprotect(1);
    return plain;
  });
}

std::vector<ReplyText> read_reply_texts(SEXP x) {
  const std::size_t count = static_cast<std::size_t>(XLENGTH(x));
  std::vector<ReplyText> replies(count);
  for (std::size_t i = 0; i < count; ++i) replies[i] = read_element(STRING_ELT(x, static_cast<R_xlen_t>(i)));
  return replies;
}

RepairedReply repair_reply(const ReplyText& reply, std::size_t index, const BatchSettings& settings,
                           WorkerScratch& scratch) {
  RepairedReply out;
  switch (reply.state) {
    case ReplyText::State::missing: return out;
    case ReplyText::State::refused:
      out.problem = Problem{index, rhost::ErrorKind::Argument, invalid_utf8_message()};
      return out;
    case ReplyText::State::unchecked_utf8:
      if (!is_valid_utf8(reply.text)) {
        out.problem = Problem{index, rhost::ErrorKind::Argument, invalid_utf8_message()};
        return out;
      }
      break;
    case ReplyText::State::ready: break;
  }
  RepairDocumentResult repaired = repair_text_document(reply.text, scratch.options);
  if (!repaired) {
    out.problem = Problem{index, rhost::ErrorKind::Repair, kRepairFailedPrefix + repaired.error().display()};
    return out;
  }
  out.document.emplace(std::move(repaired).value());
  if (settings.options.mode == RepairMode::thorough && settings.schema != nullptr) {
    apply_lenient_readings(*settings.schema, *out.document);
  }
  return out;
}

Problem validation_problem(std::size_t index, const std::string& message, std::string field) {
  std::string text(schema_messages::kValidationFailedPrefix);
  text.append(message);
  return Problem{index, rhost::ErrorKind::Validation, std::move(text), std::move(field)};
}

}  // namespace mendora
