// Character vectors from UTF-8 text.
#include "rhost/strings.h"

#include <climits>

#include "rhost/boundary.h"
#include "rhost/messages.h"
#include "rhost/unwind.h"

namespace mendora::rhost {

// Builds R strings from UTF-8 bytes; the scalar form refuses sizes above INT_MAX first, so the
// cast to int keeps the length intact.
SEXP make_utf8_charsxp(std::string_view utf8_text) {
  return Rf_mkCharLenCE(utf8_text.data(), static_cast<int>(utf8_text.size()), CE_UTF8);
}

SEXP make_utf8_scalar(std::string_view utf8_text) {
  if (utf8_text.size() > static_cast<std::size_t>(INT_MAX)) {
    throw_r_error(ErrorKind::Conversion, kStringTooLong);
  }
  return unwind_protect([&] {
    // Protected because making the CHARSXP allocates, and a collection then would free this still
    // unreachable vector.
    SEXP result = Rf_protect(Rf_allocVector(STRSXP, 1));
    SET_STRING_ELT(result, 0, make_utf8_charsxp(utf8_text));
    Rf_unprotect(1);
    return result;
  });
}

}  // namespace mendora::rhost
