// Making R character vectors from UTF-8 text.
#pragma once

#include <string_view>

#include "r.h"

namespace mendora::rhost {

// A new character vector of length one holding the text, marked UTF-8 (ASCII
// text carries no mark, as R does it). Safe to call with C++ objects alive:
// the R allocation runs under unwind_protect. Throws RError for a text longer
// than an R string can hold.
SEXP make_utf8_scalar(std::string_view utf8_text);

// A CHARSXP from UTF-8 bytes. Allocates: call only under unwind_protect or
// where no C++ object owns memory.
SEXP make_utf8_charsxp(std::string_view utf8_text);

}  // namespace mendora::rhost
