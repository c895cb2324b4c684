// Conversion of routine arguments into plain C++ values. Each conversion
// either returns the value or throws RError with the refusal message the
// user sees, so a routine decodes all its arguments at the top and nothing
// below sees a SEXP.
#pragma once

#include <string_view>

#include "r.h"

namespace mendora::rhost {

// A character vector of length one that is not NA, or a symbol (its name).
// The result is valid UTF-8: strings held in latin1 or the native encoding
// are translated; strings marked "bytes" and bytes that are not UTF-8 are
// refused, naming argument_name. The view points into R's memory and stays
// valid until the routine returns.
std::string_view text_argument(SEXP x, const char* argument_name);

// One element (a CHARSXP, not NA) of a character vector as UTF-8, by the
// same rules as text_argument; refusals name argument_name.
std::string_view utf8_string_element(SEXP element, const char* argument_name);

// A logical vector of length one that is not NA; numbers are not logicals.
bool logical_argument(SEXP x);

// Any raw vector, including an empty one. The view points into the vector.
std::string_view raw_argument(SEXP x);

}  // namespace mendora::rhost
