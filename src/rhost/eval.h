// Evaluating R source text with R values bound to param.0, param.1, ...
//
// The values are bound in a fresh environment enclosed by R's base
// namespace, so texts and patterns reach R as data and never as source, and
// the names the source calls are base R's own: nothing the user defines or
// attaches (a `structure`, `c` or `as.numeric` of their own) can change what
// it computes. Only a method for a class base R defines no method for is
// still found wherever R's dispatch looks, as for any call of base R itself.
// A failed parse and an R error raised by the evaluated code come back as a
// description (never raised, never printed). Everything else that leaves R's
// evaluator, such as an interrupt or a failed allocation, arrives as
// rhost::RUnwind, which the call boundary resumes.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "repair/base/result.h"
#include "rhost/r.h"

namespace mendora::rhost {

// The expression vector of the source, or why it could not be parsed. The
// result is not protected.
Result<SEXP, std::string> parse_r_source(std::string_view source);

// A source text fixed at compile time, parsed on first use and then kept
// from the collector for the rest of the process.
class FixedRSource {
 public:
  explicit constexpr FixedRSource(const char* text) : text_(text) {}
  FixedRSource(const FixedRSource&) = delete;
  FixedRSource& operator=(const FixedRSource&) = delete;

  // The parsed expressions (protected for good), or why they could not be
  // parsed (the next call tries again).
  Result<SEXP, std::string> expressions();

 private:
  const char* text_;
  SEXP parsed_ = nullptr;
};

// Evaluates the parsed expressions in order, in a fresh environment where
// params[i] is bound to "param.{i}". Returns the value of the last one (R's
// NULL for none) or the description of the first R error. The params must be
// protected by the caller; the result is not protected.
Result<SEXP, std::string> eval_parsed_with_params(SEXP expressions, std::initializer_list<SEXP> params);

// Parses, then evaluates as above.
Result<SEXP, std::string> eval_r_with_params(std::string_view source, std::initializer_list<SEXP> params);

}  // namespace mendora::rhost
