// Where the thorough repair finds the value in a reply: the first code fence
// (any language tag, a json one preferred), then the first bracket that
// plausibly opens JSON rather than prose, or else a lone scalar; and a
// document written as an escaped string ({\"a\": 1}) is unescaped first.
#include <cstring>

#include "repair/thorough_parser.h"

namespace mendora {

namespace {

constexpr std::string_view kFence = "```";

bool is_tag_char(unsigned char b) { return is_ascii_letter(b) || is_ascii_digit(b) || b == '_' || b == '-' || b == '+'; }

bool tag_is_json(std::string_view text, std::size_t tag) {
  if (text.size() - tag < 4) return false;
  for (std::size_t i = 0; i < 4; ++i) {
    if ((static_cast<unsigned char>(text[tag + i]) | 0x20) != "json"[i]) return false;
  }
  return tag + 4 == text.size() || !is_tag_char(static_cast<unsigned char>(text[tag + 4]));
}

std::size_t first_bracket_from(std::string_view text, std::size_t from) {
  for (std::size_t i = from; i < text.size(); ++i) {
    if (text[i] == '{' || text[i] == '[') return i;
  }
  return std::string_view::npos;
}

// The content of the reply's code fence: the block tagged json if there is
// one, else the first block; a block without its closing fence runs to the
// end. A fence that comes after the first bracket is left alone: the reply
// then starts with its JSON, which may hold fences inside its strings.
std::string_view fenced_content(std::string_view text) {
  const std::size_t first = text.find(kFence);
  if (first == std::string_view::npos || first > first_bracket_from(text, 0)) return text;
  std::size_t opening = first;
  for (std::size_t at = first; at != std::string_view::npos; at = text.find(kFence, at + kFence.size())) {
    if (tag_is_json(text, at + kFence.size())) {
      opening = at;
      break;
    }
  }
  std::size_t content = opening + kFence.size();
  while (content < text.size() && is_tag_char(static_cast<unsigned char>(text[content]))) ++content;
  const std::size_t closing = text.find(kFence, content);
  return text.substr(content, closing == std::string_view::npos ? std::string_view::npos : closing - content);
}

// Past blanks, invisible characters and the two-character escapes of line
// breaks and tabs (which an escaped document holds instead of blanks).
std::size_t skip_blanks(std::string_view text, std::size_t i) {
  while (i < text.size()) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      if (is_whitespace(b)) {
        ++i;
      } else if (b == '\\' && i + 1 < text.size() && (text[i + 1] == 'n' || text[i + 1] == 't' || text[i + 1] == 'r')) {
        i += 2;
      } else {
        break;
      }
    } else {
      const Utf8CodePoint c = decode_utf8_at(text.data() + i, text.size() - i);
      if (!is_blank_or_invisible(c.code_point)) break;
      i += c.length;
    }
  }
  return i;
}

bool literal_begins(std::string_view text, std::size_t i) {
  for (std::string_view word : {"true", "false", "null", "none"}) {
    if (text.size() - i < word.size()) continue;
    bool same = true;
    for (std::size_t k = 0; k < word.size() && same; ++k) {
      same = (static_cast<unsigned char>(text[i + k]) | 0x20) == static_cast<unsigned char>(word[k]);
    }
    if (same) return true;
  }
  return false;
}

}  // namespace

// Whether what follows a bracket reads as JSON content rather than prose
// ("[see note 1]" and "{name}" in text stay prose only when they look it).
bool bracket_opens_json(std::string_view text, std::size_t bracket) {
  const std::size_t i = skip_blanks(text, bracket + 1);
  if (i >= text.size()) return true;
  const unsigned char c = static_cast<unsigned char>(text[i]);
  if (c == '"' || c == '\'' || c == '\\' || c == '/' || c == '.' || c == '[') return true;
  if (c >= 0x80) {
    const char32_t cp = decode_utf8_at(text.data() + i, text.size() - i).code_point;
    if (is_typographic_double_quote(cp) || is_typographic_single_quote(cp) || cp == 0x2026) return true;
    return text[bracket] == '{' && is_letter(cp);
  }
  if (text[bracket] == '{') return c == '}' || c == '_' || c == '$' || is_ascii_letter(c) || is_ascii_digit(c);
  return c == ']' || c == '{' || c == '-' || is_ascii_digit(c) || literal_begins(text, i);
}

namespace {

// The offset of the bracket where the value begins, or npos when the reply
// holds none that opens JSON.
std::size_t value_start(std::string_view payload) {
  const std::size_t first = first_bracket_from(payload, 0);
  for (std::size_t at = first; at != std::string_view::npos; at = first_bracket_from(payload, at + 1)) {
    if (bracket_opens_json(payload, at)) return at;
  }
  // A reply that begins with its bracket is JSON however odd its content.
  if (first != std::string_view::npos && skip_blanks(payload, 0) == first) return first;
  return std::string_view::npos;
}

// Whether the escaped quote at `quote` (its backslash just before) stands
// where a key or value begins: after a bracket, comma or colon, past blanks
// and escaped line breaks.
bool escaped_quote_begins_item(std::string_view value, std::size_t quote) {
  std::size_t i = quote - 1;
  while (i > 0) {
    const char c = value[i - 1];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      --i;
    } else if ((c == 'n' || c == 't' || c == 'r') && i >= 2 && value[i - 2] == '\\') {
      i -= 2;
    } else {
      break;
    }
  }
  return i > 0 && (value[i - 1] == '{' || value[i - 1] == '[' || value[i - 1] == ',' || value[i - 1] == ':');
}

// {\"a\": 1}: an escaped quote begins a key or value before any plain quote
// does.
bool is_escaped_document(std::string_view value) {
  for (std::size_t quote = value.find('"'); quote != std::string_view::npos; quote = value.find('"', quote + 1)) {
    if (quote == 0 || value[quote - 1] != '\\') return false;
    if (escaped_quote_begins_item(value, quote)) return true;
  }
  return false;
}

// One level of string escapes undone; \u escapes stay for the strings they
// stand in.
std::string unescape_document(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (c != '\\' || i + 1 >= value.size()) {
      out.push_back(c);
      continue;
    }
    const char next = value[i + 1];
    switch (next) {
      case '"': case '\\': case '/': out.push_back(next); break;
      case 'n': out.push_back('\n'); break;
      case 't': out.push_back('\t'); break;
      case 'r': out.push_back('\r'); break;
      case 'b': out.push_back('\b'); break;
      case 'f': out.push_back('\f'); break;
      default: out.push_back(c); out.push_back(next); break;
    }
    ++i;
  }
  return out;
}

// "name": ... at the start: members written without their braces.
bool begins_with_member(std::string_view payload) {
  constexpr std::size_t kLongestKey = 64;
  const std::size_t start = skip_blanks(payload, 0);
  if (start >= payload.size() || payload[start] != '"') return false;
  const std::size_t close = payload.find('"', start + 1);
  if (close == std::string_view::npos || close - start > kLongestKey) return false;
  if (payload.substr(start, close - start).find('\n') != std::string_view::npos) return false;
  std::size_t colon = close + 1;
  while (colon < payload.size() && (payload[colon] == ' ' || payload[colon] == '\t')) ++colon;
  return colon < payload.size() && payload[colon] == ':';
}

}  // namespace

bool thorough_repaired_text(std::string_view text, bool ensure_ascii, RepairedText& out) {
  const std::string_view payload = fenced_content(text);
  if (begins_with_member(payload)) {
    ThoroughParser parser(payload, ensure_ascii, out);
    parser.parse_members_without_braces();
    parser.finish();
    return true;
  }
  const std::size_t start = value_start(payload);
  if (start == std::string_view::npos) {
    ThoroughParser parser(payload, ensure_ascii, out);
    const bool found = parser.parse_lone_scalar();
    parser.finish();
    return found;
  }
  std::string_view value = payload.substr(start);
  std::string unescaped;
  if (is_escaped_document(value)) {
    unescaped = unescape_document(value);
    value = unescaped;
  }
  ThoroughParser parser(value, ensure_ascii, out);
  parser.parse_document();
  parser.finish();
  return true;
}

}  // namespace mendora
