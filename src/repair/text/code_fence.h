// Markdown code fences in a reply, read two ways: the standard repair's
// single cut (cut_code_fence, whose rule callers rely on byte for byte) and
// the block reader of the thorough repair, which knows tags, blocks in a
// row and fences inside a string's text.
//
// Both work on the UTF-8 bytes: the fence and its tag are ASCII, and in
// valid UTF-8 an ASCII byte is always a whole character.
#pragma once

#include <cstddef>
#include <string_view>

namespace mendora {

inline constexpr std::string_view kCodeFence = "```";

// The part of the text the standard repair goes on with: the content
// between the first opening fence (```json) and the last fence (```) when
// the latter begins after the end of the former; otherwise the whole text.
std::string_view cut_code_fence(std::string_view text);

// One Markdown code block: its content and what its tag says.
struct FencedBlock {
  std::size_t opening = 0;  // the opening fence
  std::size_t content_begin = 0;
  std::size_t content_end = 0;
  std::size_t after = 0;  // past the closing fence
  bool json_tag = false;
};

// The next code block whose opening fence begins at or after `from`; false
// when there is none. A block without a closing fence runs to the end.
bool next_fenced_block(std::string_view text, std::size_t from, FencedBlock& block);

// The first fence at or after `from` that can close a block; npos if none.
std::size_t next_closing_fence(std::string_view text, std::size_t from);

}  // namespace mendora
