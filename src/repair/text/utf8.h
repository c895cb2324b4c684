// UTF-8 in the repair engine: validating input bytes, decoding them (whole or
// one code point at a time), encoding code points back.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "repair/text/cpu_features.h"

namespace mendora {

// Length of the well-formed UTF-8 sequence at p (1 for an ASCII byte), with
// `remaining` bytes (at least one) available from p on; 0 where none begins:
// no overlong forms, no surrogates, nothing above U+10FFFF, no truncated
// sequence. Inline, since the strict reader calls it per non-ASCII character.
inline std::size_t utf8_sequence_length(const unsigned char* p, std::size_t remaining) {
  const auto is_continuation = [](unsigned char b) { return (b & 0xC0) == 0x80; };
  const unsigned char b0 = p[0];
  if (b0 < 0x80) return 1;
  if (b0 >= 0xC2 && b0 <= 0xDF) return remaining >= 2 && is_continuation(p[1]) ? 2 : 0;
  unsigned char lo = 0x80;
  unsigned char hi = 0xBF;
  std::size_t length = 0;
  if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3;
    if (b0 == 0xE0) lo = 0xA0;  // overlong
    if (b0 == 0xED) hi = 0x9F;  // surrogate
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4;
    if (b0 == 0xF0) lo = 0x90;  // overlong
    if (b0 == 0xF4) hi = 0x8F;  // above U+10FFFF
  } else {
    return 0;
  }
  if (remaining < length || p[1] < lo || p[1] > hi) return 0;
  for (std::size_t k = 2; k < length; ++k) {
    if (!is_continuation(p[k])) return 0;
  }
  return length;
}

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF,
// no truncated sequence. Uses the kernel of simd_level().
bool is_valid_utf8(std::string_view bytes);
// The same by the kernel of the given level, which must be at most
// best_simd_level() (for tests that hold every kernel to the same verdicts).
bool is_valid_utf8(std::string_view bytes, SimdLevel level);

// Decodes valid UTF-8 text into code points (a malformed byte, which callers
// rule out beforehand, would become U+FFFD).
std::vector<char32_t> decode_utf8(std::string_view text);

// One code point of UTF-8 text and how many bytes it takes.
struct Utf8CodePoint {
  char32_t code_point;
  std::size_t length;
};

// Decodes the code point that begins at p, with `remaining` bytes (at least
// one) available from p on. Meant for valid text; a stray continuation byte,
// an invalid lead byte or a sequence cut off by the end counts as one byte
// holding U+FFFD, so that broken text is never read past its end.
inline Utf8CodePoint decode_utf8_at(const char* p, std::size_t remaining) {
  const auto* b = reinterpret_cast<const unsigned char*>(p);
  const unsigned char lead = b[0];
  if (lead < 0x80) return {lead, 1};
  if (lead >= 0xC0 && lead < 0xE0 && remaining >= 2) {
    return {(char32_t(lead & 0x1F) << 6) | (b[1] & 0x3F), 2};
  }
  if (lead >= 0xE0 && lead < 0xF0 && remaining >= 3) {
    return {(char32_t(lead & 0x0F) << 12) | (char32_t(b[1] & 0x3F) << 6) | (b[2] & 0x3F), 3};
  }
  if (lead >= 0xF0 && lead < 0xF8 && remaining >= 4) {
    return {(char32_t(lead & 0x07) << 18) | (char32_t(b[1] & 0x3F) << 12) | (char32_t(b[2] & 0x3F) << 6) |
                (b[3] & 0x3F),
            4};
  }
  return {0xFFFD, 1};
}

// Appends the one to four bytes of a Unicode scalar value to a std::string
// or TextBuffer.
template <typename Out>
inline void append_utf8(Out& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    const char bytes[2] = {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
    out.append(bytes, 2);
  } else if (c < 0x10000) {
    const char bytes[3] = {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                           static_cast<char>(0x80 | (c & 0x3F))};
    out.append(bytes, 3);
  } else {
    const char bytes[4] = {static_cast<char>(0xF0 | (c >> 18)), static_cast<char>(0x80 | ((c >> 12) & 0x3F)),
                           static_cast<char>(0x80 | ((c >> 6) & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
    out.append(bytes, 4);
  }
}

// What append_utf8 writes to through a raw cursor into room already
// reserved (four bytes at the most).
struct CursorSink {
  char*& cursor;
  void push_back(char c) { *cursor++ = c; }
  void append(const char* bytes, std::size_t n) {
    std::memcpy(cursor, bytes, n);
    cursor += n;
  }
};

}  // namespace mendora
