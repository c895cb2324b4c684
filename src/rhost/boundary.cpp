// The error slot and the reporting of internal failures.
#include "rhost/boundary.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "repair/ascii.h"

namespace mendora::rhost {

namespace {

// Rf_error does not return to its caller, so the text it prints must live
// outside the abandoned call path. Holds the most recent message.
char* error_slot = nullptr;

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

void set_error_slot(std::string_view message) {
  // A NUL cannot pass through R's error routine: the text is cut there.
  size_t len = message.find('\0');
  if (len == std::string_view::npos) len = message.size();
  char* text = static_cast<char*>(std::malloc(len + 1));
  if (text == nullptr) return;  // keep the previous text rather than none
  std::memcpy(text, message.data(), len);
  text[len] = '\0';
  std::free(error_slot);
  error_slot = text;
}

void raise_error_slot() {
  if (error_slot == nullptr) Rf_error("%s", "unknown error");
  cut_at_character_boundary(error_slot, r_message_capacity());
  Rf_error("%s", error_slot);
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
