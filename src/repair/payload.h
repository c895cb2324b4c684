// Payload preparation before the repair parse: cutting the text down to a
// json code fence's content (text/code_fence.h), then finding where the
// value begins.
//
// Both work on the UTF-8 bytes, with positions counted in bytes. The patterns
// they look for are ASCII, and in valid UTF-8 an ASCII byte is always a whole
// character, so a byte search finds exactly what a search over code points
// would, and byte offsets keep the order of code-point positions.
#pragma once

#include <cstddef>
#include <string_view>

#include "repair/text/code_fence.h"

namespace mendora {

// The byte offset where the value begins: past leading whitespace and
// anything that cannot begin a value, then at the first "{" or "[" of the
// rest if there is one. Equals text.size() when nothing can begin a value.
std::size_t find_payload_start(std::string_view text);

}  // namespace mendora
