// The only way a failure reaches R: the call boundary that every registered
// routine runs its body in, and the error slot it raises from.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "rhost/error_kind.h"
#include "rhost/r.h"
#include "rhost/unwind.h"

namespace mendora::rhost {

// A failure with a message meant for the R user. Thrown inside a routine's
// body, caught by its boundary once every C++ object of the call is gone.
class RError : public std::runtime_error {
 public:
  RError(ErrorKind kind, const std::string& message, ErrorFields fields = {})
      : std::runtime_error(message), kind_(kind), fields_(std::move(fields)) {}
  ErrorKind kind() const { return kind_; }
  const ErrorFields& fields() const { return fields_; }

 private:
  ErrorKind kind_;
  ErrorFields fields_;
};

[[noreturn]] inline void throw_r_error(ErrorKind kind, const std::string& message, ErrorFields fields = {}) {
  throw RError(kind, message, std::move(fields));
}

// Puts the failure into the process-wide error slot and signals it as an R
// error condition of its kind's classes, with no call; percent signs are
// shown literally, and a message longer than R keeps (option warning.length)
// is cut at a UTF-8 character boundary. Never returns. The caller must hold
// no C++ object that owns memory.
// The overload without fields makes no temporary with a destructor in the
// caller's frame, which R's longjmp would skip.
[[noreturn]] void raise_r_error(ErrorKind kind, std::string_view message);
[[noreturn]] void raise_r_error(ErrorKind kind, std::string_view message, const ErrorFields& fields);

// Records a failure in the error slot (before C++ scopes end).
void set_error_slot(ErrorKind kind, std::string_view message);
void set_error_slot(ErrorKind kind, std::string_view message, const ErrorFields& fields);
[[noreturn]] void raise_error_slot();
// Reads the diagnostic setting (MENDORA_DIAGNOSTICS = "1" or "true" in any
// letter case) once per process; called by the package initialiser.
void install_failure_handler();
// An internal failure: reported on the error stream when diagnostics are on.
void report_internal_failure(const char* routine, const char* what);

// Runs body() -> SEXP. RError gives its message, RUnwind resumes R's own
// error, any other failure gives its message or "User function panicked:
// {routine}". The R error is raised only after body's objects are destroyed.
template <typename Body>
SEXP call_boundary(const char* routine, Body&& body) {
  SEXP continue_token = nullptr;
  try {
    return body();
  } catch (const RUnwind& unwind) {
    continue_token = unwind.token;
  } catch (const RError& e) {
    set_error_slot(e.kind(), e.what(), e.fields());
  } catch (const std::exception& e) {
    report_internal_failure(routine, e.what());
    set_error_slot(ErrorKind::Internal, e.what());
  } catch (...) {
    report_internal_failure(routine, "unknown failure");
    set_error_slot(ErrorKind::Internal, std::string("User function panicked: ") + routine);
  }
  if (continue_token != nullptr) R_ContinueUnwind(continue_token);
  raise_error_slot();
}

}  // namespace mendora::rhost
