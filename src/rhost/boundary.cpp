// The error slot and the reporting of internal failures.
#include "rhost/boundary.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "repair/text/utf8.h"
#include "repair/text/ascii.h"

namespace mendora::rhost {

namespace {

// Raising an R error does not return to the caller, so what the condition
// is made of must live outside the abandoned call path. Holds the most
// recent failure; each text is malloc'd and replaced at the next failure.
struct ErrorSlot {
  char* message = nullptr;
  ErrorKind kind = ErrorKind::Internal;
  bool has_position = false;
  std::size_t line = 0;
  std::size_t column = 0;
  char* path = nullptr;  // null: no path field
  char* hint = nullptr;  // null: no hint field and no second line
};
ErrorSlot error_slot;

bool diagnostics_on = false;

bool env_asks_for_diagnostics() {
  const char* v = std::getenv("MENDORA_DIAGNOSTICS");
  if (v == nullptr) return false;
  return std::strcmp(v, "1") == 0 || equals_ignoring_ascii_case(v, "true");
}

// R keeps at most warning.length - 1 bytes of a message and, outside a UTF-8
// session, cuts blindly at that byte; shortening the text here to a character
// boundary keeps every message valid UTF-8.
size_t r_message_capacity() {
  SEXP option = Rf_GetOption1(Rf_install("warning.length"));
  int limit = 1000;
  if (TYPEOF(option) == INTSXP && XLENGTH(option) == 1 && INTEGER(option)[0] != NA_INTEGER) {
    limit = INTEGER(option)[0];
  } else if (TYPEOF(option) == REALSXP && XLENGTH(option) == 1 && R_FINITE(REAL(option)[0])) {
    limit = static_cast<int>(REAL(option)[0]);
  }
  return limit > 1 ? static_cast<size_t>(limit - 1) : 0;
}

void cut_at_character_boundary(char* text, size_t capacity) {
  size_t len = std::strlen(text);
  if (len <= capacity) return;
  size_t cut = capacity;
  // Step back over continuation bytes to the start of the cut character.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  text[cut] = '\0';
}

}  // namespace

void install_failure_handler() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  diagnostics_on = env_asks_for_diagnostics();
}

void report_internal_failure(const char* routine, const char* what) {
  if (!diagnostics_on) return;
  REprintf("mendora: internal failure in %s: %s\n", routine, what);
}

namespace {

// A NUL cannot pass into an R string: the text is cut there. Null when
// memory is short.
char* copy_to_c_string(std::string_view text) {
  size_t len = text.find('\0');
  if (len == std::string_view::npos) len = text.size();
  char* copy = static_cast<char*>(std::malloc(len + 1));
  if (copy == nullptr) return nullptr;
  std::memcpy(copy, text.data(), len);
  copy[len] = '\0';
  return copy;
}

// The message and its hint as one text; a NUL ends either part. Builds no
// std::string: it runs inside the boundary's handlers, where a throw would
// escape to R.
char* copy_two_lines_to_c_string(std::string_view first, std::string_view second) {
  const size_t first_len = std::min(first.find('\0'), first.size());
  const size_t second_len = std::min(second.find('\0'), second.size());
  char* copy = static_cast<char*>(std::malloc(first_len + 1 + second_len + 1));
  if (copy == nullptr) return nullptr;
  std::memcpy(copy, first.data(), first_len);
  copy[first_len] = '\n';
  std::memcpy(copy + first_len + 1, second.data(), second_len);
  copy[first_len + 1 + second_len] = '\0';
  return copy;
}

SEXP message_charsxp(const char* text) {
  return Rf_mkCharCE(text, is_valid_utf8(text) ? CE_UTF8 : CE_NATIVE);
}

SEXP count_to_r(std::size_t n) {
  if (n <= static_cast<std::size_t>(INT_MAX)) return Rf_ScalarInteger(static_cast<int>(n));
  return Rf_ScalarReal(static_cast<double>(n));
}

// list(message, call = NULL, line, column, path, hint) with the classes
// c("mendora_<kind>_error", "mendora_error", "error", "condition"); the
// fields that are not known are left out.
SEXP make_condition() {
  const bool has_path = error_slot.path != nullptr;
  const bool has_hint = error_slot.hint != nullptr;
  const int n = 2 + (error_slot.has_position ? 2 : 0) + (has_path ? 1 : 0) + (has_hint ? 1 : 0);
  SEXP condition = Rf_protect(Rf_allocVector(VECSXP, n));
  SEXP names = Rf_protect(Rf_allocVector(STRSXP, n));
  int i = 0;
  auto add = [&](const char* name, SEXP value) {
    SET_VECTOR_ELT(condition, i, value);
    SET_STRING_ELT(names, i, Rf_mkChar(name));
    ++i;
  };
  add("message", Rf_ScalarString(message_charsxp(error_slot.message)));
  add("call", R_NilValue);
  if (error_slot.has_position) {
    add("line", count_to_r(error_slot.line));
    add("column", count_to_r(error_slot.column));
  }
  if (has_path) add("path", Rf_ScalarString(message_charsxp(error_slot.path)));
  if (has_hint) add("hint", Rf_ScalarString(message_charsxp(error_slot.hint)));
  Rf_setAttrib(condition, R_NamesSymbol, names);
  SEXP classes = Rf_protect(Rf_allocVector(STRSXP, 4));
  SET_STRING_ELT(classes, 0, Rf_mkChar(error_kind_class(error_slot.kind)));
  SET_STRING_ELT(classes, 1, Rf_mkChar("mendora_error"));
  SET_STRING_ELT(classes, 2, Rf_mkChar("error"));
  SET_STRING_ELT(classes, 3, Rf_mkChar("condition"));
  Rf_setAttrib(condition, R_ClassSymbol, classes);
  Rf_unprotect(3);
  return condition;
}

}  // namespace

const char* error_kind_class(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::Argument: return "mendora_argument_error";
    case ErrorKind::Repair: return "mendora_repair_error";
    case ErrorKind::File: return "mendora_file_error";
    case ErrorKind::Schema: return "mendora_schema_error";
    case ErrorKind::Validation: return "mendora_validation_error";
    case ErrorKind::Conversion: return "mendora_conversion_error";
    case ErrorKind::Internal: break;
  }
  return "mendora_internal_error";
}

// The hint follows the message on a line of its own: R shows the whole
// message, and the first line stays what callers already match on.
void set_error_slot(ErrorKind kind, std::string_view message, const ErrorFields& fields) {
  const bool has_hint = !fields.hint.empty();
  char* text = has_hint ? copy_two_lines_to_c_string(message, fields.hint) : copy_to_c_string(message);
  if (text == nullptr) return;  // keep the previous failure rather than none
  char* path = fields.has_path ? copy_to_c_string(fields.path) : nullptr;
  char* hint = has_hint ? copy_to_c_string(fields.hint) : nullptr;
  std::free(error_slot.message);
  std::free(error_slot.path);
  std::free(error_slot.hint);
  error_slot.hint = hint;
  error_slot.message = text;
  error_slot.kind = kind;
  error_slot.has_position = fields.has_position;
  error_slot.line = fields.line;
  error_slot.column = fields.column;
  error_slot.path = path;
}

// Signals the condition through base R's stop(), evaluated where user code
// cannot mask it; stop() does not return.
void raise_error_slot() {
  if (error_slot.message == nullptr) Rf_error("%s", "unknown error");
  cut_at_character_boundary(error_slot.message, r_message_capacity());
  SEXP condition = Rf_protect(make_condition());
  SEXP call = Rf_protect(Rf_lang2(Rf_install("stop"), condition));
  Rf_eval(call, R_BaseEnv);
  Rf_unprotect(2);
  Rf_error("%s", error_slot.message);  // not reached: stop() signals an error
}

void set_error_slot(ErrorKind kind, std::string_view message) {
  static const ErrorFields no_fields;
  set_error_slot(kind, message, no_fields);
}

void raise_r_error(ErrorKind kind, std::string_view message) {
  set_error_slot(kind, message);
  raise_error_slot();
}

void raise_r_error(ErrorKind kind, std::string_view message, const ErrorFields& fields) {
  set_error_slot(kind, message, fields);
  raise_error_slot();
}

SEXP unwind_token() {
  static SEXP token = [] {
    SEXP t = R_MakeUnwindCont();
    R_PreserveObject(t);
    return t;
  }();
  return token;
}

}  // namespace mendora::rhost
