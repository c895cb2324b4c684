// Scoped protection of R objects from the garbage collector.
#pragma once

#include "rhost/r.h"

namespace mendora::rhost {

// Protects an object for the lifetime of the scope. Objects are released in
// reverse order of creation, which is what R's protection stack requires.
class Protected {
 public:
  explicit Protected(SEXP x) : x_(Rf_protect(x)) {}
  ~Protected() { Rf_unprotect(1); }
  Protected(const Protected&) = delete;
  Protected& operator=(const Protected&) = delete;

  SEXP get() const { return x_; }
  operator SEXP() const { return x_; }

 private:
  SEXP x_;
};

// Protects a routine's arguments for the duration of its call.
class ProtectedArguments {
 public:
  template <typename... Sexps>
  explicit ProtectedArguments(Sexps... xs) : count_(static_cast<int>(sizeof...(xs))) {
    (Rf_protect(xs), ...);
  }
  ~ProtectedArguments() { Rf_unprotect(count_); }
  ProtectedArguments(const ProtectedArguments&) = delete;
  ProtectedArguments& operator=(const ProtectedArguments&) = delete;

 private:
  int count_;
};

}  // namespace mendora::rhost
