// What surrounds the payload of a model's reply and is not the reply: chat
// template tokens and the turns they mark, reasoning blocks and wrapper
// tags (code fences: text/code_fence.h). Every function looks at the text's bytes once
// (or twice at most) and returns a part of the same text, never a copy.
#pragma once

#include <cstddef>
#include <string_view>

#include "repair/text/code_fence.h"

namespace mendora {

// The part of the text a chat template marks as the model's answer: with
// template tokens (<|im_start|>, <|eot_id|>, <｜Assistant｜>,
// <start_of_turn>...) the first turn that is not a system, user, tool or
// analysis turn and holds more than a header; the whole text without them.
// Tokens inside a quoted string that goes on after them are the string's.
std::string_view reply_between_chat_tokens(std::string_view text);

// The text after reasoning blocks (<think>, <reasoning>, <thinking>...):
// past blocks that open the reply, or after a closing tag whose opening the
// prompt held; after the opening tag alone when the block never closes.
std::string_view reply_after_reasoning(std::string_view text);

// Past blanks and opening wrapper tags (<json>, <output>, <answer ...>) from
// i: where the reply's own text begins.
std::size_t skip_opening_tags(std::string_view text, std::size_t i);

// When the payload beginning at start stands right after an opening tag,
// the offset of the matching closing tag; else text.size().
std::size_t wrapper_end(std::string_view text, std::size_t start);

}  // namespace mendora
