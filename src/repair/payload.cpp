// The start-of-payload search over the UTF-8 bytes.
#include "repair/payload.h"

#include <algorithm>
#include <cstring>

#include "repair/text/unicode.h"
#include "repair/text/utf8.h"

namespace mendora {

namespace {

bool can_begin_value(char32_t c) {
  return c == '"' || c == '\'' || c == '-' || c == '[' || c == '{' || is_ascii_digit(c) || is_letter(c);
}

// The first "{" or "[" of the text, or npos. Searched block by block, so
// that a bracket near the start is found without scanning a long text for
// the other one.
std::size_t find_first_bracket(std::string_view text) {
  constexpr std::size_t kBlock = 4096;
  for (std::size_t block = 0; block < text.size(); block += kBlock) {
    const char* begin = text.data() + block;
    const std::size_t size = std::min(kBlock, text.size() - block);
    const auto* brace = static_cast<const char*>(std::memchr(begin, '{', size));
    const std::size_t limit = brace == nullptr ? size : static_cast<std::size_t>(brace - begin);
    const auto* bracket = static_cast<const char*>(std::memchr(begin, '[', limit));
    const char* first = bracket != nullptr ? bracket : brace;
    if (first != nullptr) return static_cast<std::size_t>(first - text.data());
  }
  return std::string_view::npos;
}

}  // namespace

std::size_t find_payload_start(std::string_view text) {
  // Whitespace and the prose skip both stop at a bracket at the latest, so a
  // bracket anywhere in the text is where the value begins.
  const std::size_t bracket = find_first_bracket(text);
  if (bracket != std::string_view::npos) return bracket;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const Utf8CodePoint c = decode_utf8_at(text.data() + pos, text.size() - pos);
    if (!is_whitespace(c.code_point)) break;
    pos += c.length;
  }
  while (pos < text.size()) {
    const Utf8CodePoint c = decode_utf8_at(text.data() + pos, text.size() - pos);
    if (can_begin_value(c.code_point)) break;
    pos += c.length;
  }
  return pos;
}

}  // namespace mendora
