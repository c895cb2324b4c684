// Making R character vectors from UTF-8 text.
#pragma once

#include <climits>
#include <cstring>
#include <string_view>

#include "rhost/r.h"

namespace mendora::rhost {

// What keeps a text out of an R string, if anything: R counts a string's
// bytes in an int and ends it at its first NUL byte. The callers word the
// refusal for what the text is (a value, a key, a date text).
enum class RStringObstacle { None, TooLong, HoldsNul };

inline RStringObstacle r_string_obstacle(std::string_view text) {
  if (text.size() > static_cast<std::size_t>(INT_MAX)) return RStringObstacle::TooLong;
  if (std::memchr(text.data(), '\0', text.size()) != nullptr) return RStringObstacle::HoldsNul;
  return RStringObstacle::None;
}

// A new character vector of length one holding the text, marked UTF-8 (ASCII
// text carries no mark, as R does it). Safe to call with C++ objects alive:
// the R allocation runs under unwind_protect. Throws RError for a text longer
// than an R string can hold.
SEXP make_utf8_scalar(std::string_view utf8_text);

// A CHARSXP from UTF-8 bytes. Allocates: call only under unwind_protect or
// where no C++ object owns memory.
SEXP make_utf8_charsxp(std::string_view utf8_text);

}  // namespace mendora::rhost
