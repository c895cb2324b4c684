// UTF-8 at the edges of the repair engine: validating input bytes, decoding
// them into the working sequence of code points, encoding code points back.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "repair/large_buffer.h"

namespace mendora {

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF,
// no truncated sequence.
bool is_valid_utf8(std::string_view bytes);

// Decodes valid UTF-8 text into code points (a malformed byte, which callers
// rule out beforehand, would become U+FFFD).
std::vector<char32_t> decode_utf8(std::string_view text);
// The same into the buffer type the repair stage works in.
LargeVector<char32_t> decode_utf8_to_working(std::string_view text);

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

}  // namespace mendora
