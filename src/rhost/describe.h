// A short, readable name for any R value, for the refusal messages of the
// argument conversions: "NULL", "a double vector: 1", "a list of length 2".
#pragma once

#include <string>

#include "rhost/r.h"

namespace mendora::rhost {

// Valid UTF-8 of at most about 100 bytes, whatever the value holds; strings
// inside it are shortened without splitting a character. Safe to call with
// C++ objects alive (an R error while reading an ALTREP element comes back
// as RUnwind).
std::string describe_r_value(SEXP x);

}  // namespace mendora::rhost
