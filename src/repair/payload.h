// Payload preparation before the repair parse: cutting the text down to a
// json code fence's content, then finding where the value begins.
//
// Both work on the UTF-8 bytes, with positions counted in bytes. The patterns
// they look for are ASCII, and in valid UTF-8 an ASCII byte is always a whole
// character, so a byte search finds exactly what a search over code points
// would, and byte offsets keep the order of code-point positions.
#pragma once

#include <cstddef>
#include <string_view>

namespace mendora {

// The part of the text the repair goes on with: the content between the
// first opening fence (```json) and the last fence (```) when the latter
// begins after the end of the former; otherwise the whole text.
std::string_view cut_code_fence(std::string_view text);

// The byte offset where the value begins: past leading whitespace and
// anything that cannot begin a value, then at the first "{" or "[" of the
// rest if there is one. Equals text.size() when nothing can begin a value.
std::size_t find_payload_start(std::string_view text);

}  // namespace mendora
