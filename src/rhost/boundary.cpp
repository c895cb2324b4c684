// The error slot and the reporting of internal failures.
#include "rhost/boundary.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace mendora::rhost {

namespace {

// Rf_error does not return to its caller, so the text it prints must live
// outside the abandoned call path. Holds the most recent message.
char* error_slot = nullptr;

bool diagnostics_on = false;

bool env_asks_for_diagnostics() {
  const char* v = std::getenv("MENDORA_DIAGNOSTICS");
  if (v == nullptr) return false;
  if (std::strcmp(v, "1") == 0) return true;
  const char* word = "true";
  size_t i = 0;
  for (; v[i] != '\0' && word[i] != '\0'; ++i) {
    if (std::tolower(static_cast<unsigned char>(v[i])) != word[i]) return false;
  }
  return v[i] == '\0' && word[i] == '\0';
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
  Rf_error("%s", error_slot != nullptr ? error_slot : "unknown error");
}

void raise_r_error(std::string_view message) {
  set_error_slot(message);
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
