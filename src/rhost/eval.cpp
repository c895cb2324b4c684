// Parsing and evaluating R source with bound parameters, R's errors turned
// into descriptions.
//
// Errors are caught by R's own condition system (R_tryCatchError) rather
// than by a top-level context: R's default error handler never runs, so
// nothing is printed and options(error = ...) is not called, and only
// conditions of class "error" are caught, so an interrupt still stops the
// whole call. All R work runs inside unwind_protect callbacks that hold only
// plain values and SEXPs.
#include "rhost/eval.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "rhost/protect.h"
#include "rhost/unwind.h"

namespace mendora::rhost {

namespace {

// Descriptions of failures that R itself does not describe.
constexpr char kUnknownRError[] = "unknown R error";
constexpr char kSourceHoldsNul[] = "the R source holds a NUL character";
constexpr char kSourceTooLong[] = "the R source is too long for an R string";
constexpr char kSyntaxError[] = "syntax error in the R source";
constexpr char kIncompleteSource[] = "the R source is incomplete";
constexpr char kParseFailed[] = "the R source could not be parsed";

constexpr char kParamPrefix[] = "param.";

// Set by the error handler; R may leave the callbacks' frames by longjmp, so
// everything they share is plain data.
struct Caught {
  bool failed = false;
};

SEXP remember_error(SEXP condition, void* caught) {
  static_cast<Caught*>(caught)->failed = true;
  return condition;
}

struct ParseRequest {
  SEXP text;
  ParseStatus status;
};

SEXP parse_body(void* data) {
  auto* request = static_cast<ParseRequest*>(data);
  return R_ParseVector(request->text, -1, &request->status, R_NilValue);
}

struct EvalRequest {
  SEXP expression;
  SEXP env;
};

SEXP eval_body(void* data) {
  auto* request = static_cast<EvalRequest*>(data);
  return Rf_eval(request->expression, request->env);
}

// The "message" entry of a condition as a UTF-8 CHARSXP. Allocates: call
// inside unwind_protect.
SEXP condition_message(SEXP condition) {
  if (TYPEOF(condition) == VECSXP) {
    SEXP names = Rf_getAttrib(condition, R_NamesSymbol);
    const R_xlen_t n = TYPEOF(names) == STRSXP ? XLENGTH(names) : 0;
    for (R_xlen_t i = 0; i < n && i < XLENGTH(condition); ++i) {
      if (std::strcmp(R_CHAR(STRING_ELT(names, i)), "message") != 0) continue;
      SEXP message = VECTOR_ELT(condition, i);
      if (TYPEOF(message) == STRSXP && XLENGTH(message) > 0 && STRING_ELT(message, 0) != R_NaString) {
        return Rf_mkCharCE(Rf_translateCharUTF8(STRING_ELT(message, 0)), CE_UTF8);
      }
      break;
    }
  }
  return Rf_mkChar(kUnknownRError);
}

std::string charsxp_text(SEXP c) { return std::string(R_CHAR(c), static_cast<std::size_t>(LENGTH(c))); }

const char* parse_status_description(ParseStatus status) {
  switch (status) {
    case PARSE_ERROR: return kSyntaxError;
    case PARSE_INCOMPLETE:
    case PARSE_EOF: return kIncompleteSource;
    default: return kParseFailed;
  }
}

// "param.{i}". Symbols live for the whole process once installed.
SEXP param_symbol(std::size_t i) {
  char name[sizeof kParamPrefix + 24];
  std::snprintf(name, sizeof name, "%s%zu", kParamPrefix, i);
  return Rf_install(name);
}

}  // namespace

Result<SEXP, std::string> parse_r_source(std::string_view source) {
  if (source.size() > static_cast<std::size_t>(INT_MAX)) return fail(std::string(kSourceTooLong));
  if (std::memchr(source.data(), '\0', source.size()) != nullptr) return fail(std::string(kSourceHoldsNul));
  Caught caught;
  ParseRequest request{R_NilValue, PARSE_NULL};
  SEXP parsed = unwind_protect([&] {
    request.text = Rf_protect(
        Rf_ScalarString(Rf_mkCharLenCE(source.data(), static_cast<int>(source.size()), CE_UTF8)));
    SEXP out = R_tryCatchError(parse_body, &request, remember_error, &caught);
    if (caught.failed) out = condition_message(out);
    Rf_unprotect(1);
    return out;
  });
  if (caught.failed) return fail(charsxp_text(parsed));
  if (request.status != PARSE_OK) return fail(std::string(parse_status_description(request.status)));
  return parsed;
}

Result<SEXP, std::string> FixedRSource::expressions() {
  if (parsed_ != nullptr) return parsed_;
  Result<SEXP, std::string> parsed = parse_r_source(text_);
  if (!parsed) return parsed;
  SEXP expressions = parsed.value();
  unwind_protect([&] {
    R_PreserveObject(expressions);
    return R_NilValue;
  });
  parsed_ = expressions;
  return expressions;
}

Result<SEXP, std::string> eval_parsed_with_params(SEXP expressions, std::initializer_list<SEXP> params) {
  Caught caught;
  SEXP value = unwind_protect([&] {
    SEXP env = Rf_protect(R_NewEnv(R_BaseNamespace, FALSE, 0));
    std::size_t i = 0;
    for (SEXP param : params) Rf_defineVar(param_symbol(i++), param, env);
    // A single call or symbol counts as one expression.
    const bool many = TYPEOF(expressions) == EXPRSXP;
    const R_xlen_t count = many ? XLENGTH(expressions) : 1;
    SEXP out = R_NilValue;
    for (R_xlen_t k = 0; k < count && !caught.failed; ++k) {
      EvalRequest request{many ? VECTOR_ELT(expressions, k) : expressions, env};
      out = R_tryCatchError(eval_body, &request, remember_error, &caught);
    }
    if (caught.failed) out = condition_message(out);
    Rf_unprotect(1);
    return out;
  });
  if (caught.failed) return fail(charsxp_text(value));
  return value;
}

Result<SEXP, std::string> eval_r_with_params(std::string_view source, std::initializer_list<SEXP> params) {
  Result<SEXP, std::string> parsed = parse_r_source(source);
  if (!parsed) return parsed;
  Protected expressions(parsed.value());
  return eval_parsed_with_params(expressions, params);
}

}  // namespace mendora::rhost
