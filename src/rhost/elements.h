// Reading R vector elements safely while C++ objects are alive.
//
// An ALTREP vector (a deferred as.character() result, a compact sequence, a
// memory-mapped vector of some package) makes its elements on demand, which
// may allocate and so raise an R error; for those the read runs under
// unwind_protect. Ordinary vectors are read directly.
#pragma once

#include "rhost/r.h"
#include "rhost/unwind.h"

namespace mendora::rhost {

template <typename T, typename Read>
T read_altrep_safely(SEXP x, Read read) {
  if (!ALTREP(x)) return read(x);
  T value{};
  unwind_protect([&] {
    value = read(x);
    return R_NilValue;
  });
  return value;
}

inline int first_logical(SEXP x) { return read_altrep_safely<int>(x, [](SEXP v) { return LOGICAL_ELT(v, 0); }); }
inline int first_integer(SEXP x) { return read_altrep_safely<int>(x, [](SEXP v) { return INTEGER_ELT(v, 0); }); }
inline double first_real(SEXP x) { return read_altrep_safely<double>(x, [](SEXP v) { return REAL_ELT(v, 0); }); }
inline Rcomplex first_complex(SEXP x) {
  return read_altrep_safely<Rcomplex>(x, [](SEXP v) { return COMPLEX_ELT(v, 0); });
}
inline Rbyte first_raw(SEXP x) { return read_altrep_safely<Rbyte>(x, [](SEXP v) { return RAW_ELT(v, 0); }); }
// The CHARSXP stays reachable through x (an ALTREP string vector keeps the
// elements it has made).
inline SEXP first_string(SEXP x) { return read_altrep_safely<SEXP>(x, [](SEXP v) { return STRING_ELT(v, 0); }); }

}  // namespace mendora::rhost
