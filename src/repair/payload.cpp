// The code fence cut and the start-of-payload search, each a single pass over
// the working text, with positions counted in code points.
#include "repair/payload.h"

#include "repair/unicode.h"

namespace mendora {

namespace {

constexpr std::u32string_view kFence = U"```";
constexpr std::u32string_view kOpeningFence = U"```json";

// The standard searches of a u32string_view go through char_traits one code
// point at a time (find_first_of even once per code point and candidate);
// plain loops over the sequence are several times faster.
std::size_t find_fence(std::u32string_view text, std::size_t from, std::u32string_view fence) {
  const std::size_t n = text.size();
  if (n < fence.size()) return std::u32string_view::npos;
  for (std::size_t i = from; i + fence.size() <= n; ++i) {
    if (text[i] == '`' && text.substr(i, fence.size()) == fence) return i;
  }
  return std::u32string_view::npos;
}

std::size_t rfind_fence(std::u32string_view text) {
  for (std::size_t i = text.size(); i >= kFence.size(); --i) {
    if (text[i - 1] == '`' && text[i - 2] == '`' && text[i - 3] == '`') return i - kFence.size();
  }
  return std::u32string_view::npos;
}

std::size_t find_bracket(std::u32string_view text, std::size_t from) {
  for (std::size_t i = from; i < text.size(); ++i) {
    if (text[i] == '{' || text[i] == '[') return i;
  }
  return std::u32string_view::npos;
}

bool can_begin_value(char32_t c) {
  return c == '"' || c == '\'' || c == '-' || c == '[' || c == '{' || is_ascii_digit(c) || is_letter(c);
}

}  // namespace

std::u32string_view cut_code_fence(std::u32string_view text) {
  const std::size_t opening = find_fence(text, 0, kOpeningFence);
  if (opening == std::u32string_view::npos) return text;
  const std::size_t content_start = opening + kOpeningFence.size();
  // The opening fence holds a fence itself, so the last fence exists; it
  // closes a block only when it lies wholly after the opening one.
  const std::size_t closing = rfind_fence(text);
  if (closing <= content_start) return text;
  return text.substr(content_start, closing - content_start);
}

std::size_t find_payload_start(std::u32string_view text) {
  std::size_t pos = 0;
  while (pos < text.size() && is_whitespace(text[pos])) ++pos;
  while (pos < text.size() && !can_begin_value(text[pos])) ++pos;
  const std::size_t bracket = find_bracket(text, pos);
  return bracket == std::u32string_view::npos ? pos : bracket;
}

}  // namespace mendora
