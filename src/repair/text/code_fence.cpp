// The two readings of Markdown code fences (see text/code_fence.h).
#include "repair/text/code_fence.h"

#include "repair/text/ascii.h"
#include "repair/text/unicode.h"

namespace mendora {

namespace {

constexpr std::string_view kOpeningJsonFence = "```json";

unsigned char byte_of(std::string_view text, std::size_t i) { return static_cast<unsigned char>(text[i]); }

bool is_line_blank(unsigned char b) { return b == ' ' || b == '\t' || b == '\r'; }

bool is_tag_char(unsigned char b) { return is_ascii_letter(b) || is_ascii_digit(b) || b == '_' || b == '-' || b == '+'; }

// A fence closes a block when the rest of its line is blank, or when it
// begins a line without a language tag after it: three backticks inside a
// string's text (```python\nx```) do not close it, nor does the opening
// fence of another block.
bool fence_closes_block(std::string_view text, std::size_t fence) {
  std::size_t after = fence + kCodeFence.size();
  while (after < text.size() && text[after] == '`') ++after;
  const bool tagged = after < text.size() && is_tag_char(byte_of(text, after));
  while (after < text.size() && is_line_blank(byte_of(text, after))) ++after;
  if (after >= text.size() || text[after] == '\n') return true;
  std::size_t before = fence;
  while (before > 0 && is_line_blank(byte_of(text, before - 1))) --before;
  return !tagged && (before == 0 || text[before - 1] == '\n');
}

}  // namespace

std::string_view cut_code_fence(std::string_view text) {
  const std::size_t opening = text.find(kOpeningJsonFence);
  if (opening == std::string_view::npos) return text;
  const std::size_t content_start = opening + kOpeningJsonFence.size();
  // The opening fence holds a fence itself, so the last fence exists; it
  // closes a block only when it lies wholly after the opening one.
  const std::size_t closing = text.rfind(kCodeFence);
  if (closing <= content_start) return text;
  return text.substr(content_start, closing - content_start);
}

std::size_t next_closing_fence(std::string_view text, std::size_t from) {
  std::size_t closing = text.find(kCodeFence, from);
  while (closing != std::string_view::npos && !fence_closes_block(text, closing)) {
    closing = text.find(kCodeFence, closing + kCodeFence.size());
  }
  return closing;
}

bool next_fenced_block(std::string_view text, std::size_t from, FencedBlock& block) {
  const std::size_t opening = text.find(kCodeFence, from);
  if (opening == std::string_view::npos) return false;
  std::size_t tag = opening + kCodeFence.size();
  while (tag < text.size() && text[tag] == '`') ++tag;
  std::size_t content = tag;
  while (content < text.size() && is_tag_char(byte_of(text, content))) ++content;
  block.opening = opening;
  block.json_tag = false;
  for (std::string_view json : {"json", "jsonc", "json5", "jsonl", "jsonlines"}) {
    block.json_tag = block.json_tag || equals_ignoring_ascii_case(text.substr(tag, content - tag), json);
  }
  block.content_begin = content;
  const std::size_t closing = next_closing_fence(text, content);
  if (closing == std::string_view::npos) {
    block.content_end = block.after = text.size();
  } else {
    block.content_end = closing;
    block.after = closing + kCodeFence.size();
    while (block.after < text.size() && text[block.after] == '`') ++block.after;
  }
  return true;
}

}  // namespace mendora
