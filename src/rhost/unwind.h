// Running R code that may raise an R error while C++ objects are alive.
//
// R reports errors by longjmp, which would skip C++ destructors. Code that may
// raise runs through unwind_protect(): an R error there is turned into the C++
// exception RUnwind, C++ unwinds normally, and the call boundary resumes R's
// unwinding once every destructor has run. The callback itself must own no
// C++ object with a destructor, since the longjmp still leaves its frame.
#pragma once

#include <csetjmp>
#include <type_traits>

#include "rhost/r.h"

namespace mendora::rhost {

// Carries R's continuation token up to the call boundary.
struct RUnwind {
  SEXP token;
};

SEXP unwind_token();

template <typename F>
SEXP unwind_protect(F&& f) {
  SEXP token = unwind_token();
  std::jmp_buf jmpbuf;
  if (setjmp(jmpbuf)) {
    throw RUnwind{token};
  }
  using Fn = std::remove_reference_t<F>;
  SEXP result = R_UnwindProtect(
      [](void* data) -> SEXP { return (*static_cast<Fn*>(data))(); }, &f,
      [](void* buf, Rboolean jump) {
        if (jump == TRUE) std::longjmp(*static_cast<std::jmp_buf*>(buf), 1);
      },
      &jmpbuf, token);
  // Drop the reference the token holds to this call's result.
  SETCAR(token, R_NilValue);
  return result;
}

}  // namespace mendora::rhost
