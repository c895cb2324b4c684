// The code fence cut and the start-of-payload search, each a single pass over
// the working text, with positions counted in code points.
#include "repair/payload.h"

#include "repair/unicode.h"

namespace mendora {

namespace {

constexpr std::u32string_view kFence = U"```";
constexpr std::u32string_view kOpeningFence = U"```json";

bool can_begin_value(char32_t c) {
  return c == '"' || c == '\'' || c == '-' || c == '[' || c == '{' || is_ascii_digit(c) || is_letter(c);
}

}  // namespace

std::u32string_view cut_code_fence(std::u32string_view text) {
  const std::size_t opening = text.find(kOpeningFence);
  if (opening == std::u32string_view::npos) return text;
  const std::size_t content_start = opening + kOpeningFence.size();
  // The opening fence holds a fence itself, so the last fence exists; it
  // closes a block only when it lies wholly after the opening one.
  const std::size_t closing = text.rfind(kFence);
  if (closing <= content_start) return text;
  return text.substr(content_start, closing - content_start);
}

std::size_t find_payload_start(std::u32string_view text) {
  std::size_t pos = 0;
  while (pos < text.size() && is_whitespace(text[pos])) ++pos;
  while (pos < text.size() && !can_begin_value(text[pos])) ++pos;
  const std::size_t bracket = text.find_first_of(U"{[", pos);
  return bracket == std::u32string_view::npos ? pos : bracket;
}

}  // namespace mendora
