// The repair parser's structure rules: gaps between tokens, the value rule
// that dispatches on the first code point, bare-word literals, arrays and
// objects with their comma repair.
#include "repair/parser.h"

namespace mendora {

namespace {

bool can_begin_key(char32_t c) { return c == '"' || c == '\'' || c == '_' || is_letter(c); }

// Compares with a lowercase ASCII word. Lowercasing ASCII alone is enough:
// the only code points above U+007F whose full lowercase mapping holds an
// ASCII letter (U+0130 and U+212A) cannot complete any of the literal words.
bool equals_ignoring_ascii_case(std::u32string_view token, std::string_view lower_word) {
  if (token.size() != lower_word.size()) return false;
  for (std::size_t i = 0; i < token.size(); ++i) {
    char32_t c = token[i];
    if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
    if (c != static_cast<unsigned char>(lower_word[i])) return false;
  }
  return true;
}

}  // namespace

// Whitespace, at most one comment, whitespace.
void RepairParser::skip_gap() {
  skip_whitespace();
  if (pos_ + 1 < text_.size() && current() == '/') {
    const char32_t second = text_[pos_ + 1];
    if (second == '/') {
      const std::size_t line_feed = text_.find(U'\n', pos_ + 2);
      pos_ = line_feed == std::u32string_view::npos ? text_.size() : line_feed + 1;
    } else if (second == '*') {
      const std::size_t close = text_.find(U"*/", pos_ + 2);
      pos_ = close == std::u32string_view::npos ? text_.size() : close + 2;
    }
  }
  skip_whitespace();
}

void RepairParser::parse_value() {
  skip_gap();
  if (at_end()) {
    write("null");
    return;
  }
  const char32_t c = current();
  if (c == '"' || c == '\'') {
    parse_quoted_string();
  } else if (c == '-' || is_ascii_digit(c)) {
    parse_number();
  } else if (c == '[') {
    parse_array();
  } else if (c == '{') {
    parse_object();
  } else if (is_letter(c)) {
    parse_literal();
  } else {
    write('"');
    parse_unquoted_string();
  }
}

void RepairParser::parse_literal() {
  const std::size_t start = pos_;
  while (!at_end() && !is_terminator(current()) && !is_whitespace(current())) ++pos_;
  const std::u32string_view token = text_.substr(start, pos_ - start);
  if (equals_ignoring_ascii_case(token, "true")) {
    write("true");
  } else if (equals_ignoring_ascii_case(token, "false")) {
    write("false");
  } else if (equals_ignoring_ascii_case(token, "null") || equals_ignoring_ascii_case(token, "none") ||
             equals_ignoring_ascii_case(token, "undefined")) {
    write("null");
  } else {
    pos_ = start;
    write('"');
    parse_unquoted_string();
  }
}

// Writes the bracket and enters one more nesting level; false when that level
// is the one at which the repair stops.
bool RepairParser::open_nested(char bracket) {
  write(bracket);
  ++pos_;
  if (++depth_ >= kStopDepth) stopped_ = true;
  return !stopped_;
}

void RepairParser::parse_array() {
  if (!open_nested('[')) return;
  bool had_element = false;
  for (;;) {
    const std::size_t cycle_start = pos_;
    skip_gap();
    if (at_end()) break;
    const char32_t c = current();
    if (c == ',') {
      ++pos_;
      skip_whitespace();
      // Leading, doubled and trailing commas are dropped.
      if (!at_end() && current() != ']' && had_element) {
        write(',');
        had_element = false;
      }
      continue;
    }
    if (c == ']') {
      ++pos_;
      break;
    }
    if (had_element) write(',');
    parse_value();
    if (stopped_) return;
    had_element = true;
    // A cycle that consumed nothing (a terminator no rule takes) skips one
    // code point so that the loop always ends.
    if (pos_ == cycle_start && !at_end()) ++pos_;
  }
  write(']');
  --depth_;
}

void RepairParser::parse_object() {
  if (!open_nested('{')) return;
  bool after_value = false;  // otherwise expecting a key
  for (;;) {
    const std::size_t cycle_start = pos_;
    skip_gap();
    // A member that follows a value without a comma.
    if (after_value && !at_end() && can_begin_key(current())) {
      write(',');
      after_value = false;
    }
    if (at_end()) break;
    const char32_t c = current();
    if (c == ',') {
      ++pos_;
      skip_whitespace();
      // A comma before "}" or the end is dropped and changes nothing.
      if (!at_end() && current() != '}') {
        if (after_value) write(',');
        after_value = false;
      }
      continue;
    }
    if (c == '}') {
      ++pos_;
      break;
    }
    if (after_value) {
      // Something that cannot be a key where the next key should be.
      write(",\"unknown\":");
    } else {
      if (c == '"' || c == '\'') {
        parse_quoted_string();
      } else {
        write('"');
        parse_unquoted_string();
      }
      skip_whitespace();
      if (!at_end() && current() == ':') ++pos_;
      write(':');
    }
    parse_value();
    if (stopped_) return;
    after_value = true;
    if (pos_ == cycle_start && !at_end()) ++pos_;
  }
  write('}');
  --depth_;
}

TextBuffer repair_to_buffer(std::u32string_view text, bool ensure_ascii) {
  TextBuffer out;
  out.reserve(text.size() + 16);
  RepairParser parser(text, ensure_ascii, out);
  parser.parse_value();
  return out;
}

std::string repair_to_text(std::u32string_view text, bool ensure_ascii) {
  const TextBuffer out = repair_to_buffer(text, ensure_ascii);
  return std::string(out.data(), out.size());
}

}  // namespace mendora
