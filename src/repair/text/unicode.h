// The repair engine's two character classes: whitespace (Unicode White_Space)
// and letter (ASCII letters plus Unicode Alphabetic from U+00AA upwards).
#pragma once

#include "repair/text/ascii.h"

namespace mendora {

// The 25 code points of the White_Space property.
inline bool is_whitespace(char32_t c) {
  if (c < 0x80) return c == 0x20 || (c >= 0x09 && c <= 0x0D);
  switch (c) {
    case 0x0085: case 0x00A0: case 0x1680:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

bool is_alphabetic_above_ascii(char32_t c);

inline bool is_ascii_letter(char32_t c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }

inline bool is_letter(char32_t c) {
  if (c < 0x80) return is_ascii_letter(c);
  return is_alphabetic_above_ascii(c);
}

}  // namespace mendora
