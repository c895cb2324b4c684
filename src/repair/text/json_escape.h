// JSON string escapes, both ways: how the writer and the repair parsers
// spell a byte or character that a string cannot hold as it stands, and
// what a one-letter escape stands for. Writers call these at a pointer into
// room they reserved (kMaxEscapeBytes per character).
#pragma once

#include <cstddef>
#include <cstring>

namespace mendora {

inline constexpr char kLowerHexDigits[] = "0123456789abcdef";

// The longest escape of one character: a surrogate pair of \uXXXX.
inline constexpr std::size_t kMaxEscapeBytes = 12;

// The letter of each byte's escape where it needs one ('u' for \u00XX),
// else 0: the control characters, the double quote and the backslash.
struct JsonEscapeTable {
  char letter[256] = {};
  constexpr JsonEscapeTable() {
    for (int c = 0; c < 0x20; ++c) letter[c] = 'u';
    letter['\b'] = 'b';
    letter['\t'] = 't';
    letter['\n'] = 'n';
    letter['\f'] = 'f';
    letter['\r'] = 'r';
    letter['"'] = '"';
    letter['\\'] = '\\';
  }
};
inline constexpr JsonEscapeTable kJsonEscapes;

inline bool needs_json_escape(unsigned char c) { return kJsonEscapes.letter[c] != 0; }

// \uXXXX of one UTF-16 code unit at p; returns the end.
inline char* write_unit_escape(char* p, char32_t unit) {
  const char escape[6] = {'\\', 'u', kLowerHexDigits[(unit >> 12) & 0xF], kLowerHexDigits[(unit >> 8) & 0xF],
                          kLowerHexDigits[(unit >> 4) & 0xF], kLowerHexDigits[unit & 0xF]};
  std::memcpy(p, escape, sizeof escape);
  return p + sizeof escape;
}

// The escape of a byte that needs one (needs_json_escape) at p.
inline char* write_byte_escape(char* p, unsigned char c) {
  const char letter = kJsonEscapes.letter[c];
  if (letter == 'u') return write_unit_escape(p, c);
  p[0] = '\\';
  p[1] = letter;
  return p + 2;
}

// A code point as \u escapes: one below U+10000, else its surrogate pair.
inline char* write_code_point_escape(char* p, char32_t c) {
  if (c < 0x10000) return write_unit_escape(p, c);
  const char32_t offset = c - 0x10000;
  p = write_unit_escape(p, 0xD800 + (offset >> 10));
  return write_unit_escape(p, 0xDC00 + (offset & 0x3FF));
}

// The byte a one-letter escape stands for (\n, \", ...), or 0 for none
// (\u, which carries digits, included).
constexpr char json_escape_value(char letter) {
  switch (letter) {
    case '"': return '"';
    case '\\': return '\\';
    case '/': return '/';
    case 'b': return '\b';
    case 'f': return '\f';
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    default: return 0;
  }
}

}  // namespace mendora
