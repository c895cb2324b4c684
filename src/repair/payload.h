// Payload preparation before the repair parse: cutting the text down to a
// json code fence's content, then finding where the value begins.
#pragma once

#include <cstddef>
#include <string_view>

namespace mendora {

// The part of the working text the repair goes on with: the content between
// the first opening fence (```json) and the last fence (```) when the latter
// begins after the end of the former; otherwise the whole text.
std::u32string_view cut_code_fence(std::u32string_view text);

// Where the value begins: past leading whitespace and anything that cannot
// begin a value, then at the first "{" or "[" of the rest if there is one.
// Equals text.size() when nothing can begin a value.
std::size_t find_payload_start(std::u32string_view text);

}  // namespace mendora
