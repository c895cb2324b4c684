// The repair parser: a tolerant recursive-descent reader over the working
// text of code points that never fails and writes one repaired JSON value as
// text. The strict reader judges that text afterwards.
//
// parser.cpp holds the structure (gaps, values, literals, arrays, objects);
// parser_tokens.cpp the token rules (quoted and unquoted strings, numbers).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "repair/json_reader.h"
#include "repair/large_buffer.h"
#include "repair/unicode.h"

namespace mendora {

class RepairParser {
 public:
  // Appends to out; reads text from its first code point.
  RepairParser(std::u32string_view text, bool ensure_ascii, TextBuffer& out)
      : text_(text), out_(out), ensure_ascii_(ensure_ascii) {}

  // Appends exactly one value (null at the end of the text). Afterwards the
  // position is just after what the value consumed.
  void parse_value();

  // A nesting level the strict reader refuses: the repair stops once an array
  // or object opens at this level, right after writing its bracket. What was
  // written is then a prefix of the full repair, so the reader reports the
  // same first fault it would have found in the whole text.
  static constexpr int kStopDepth = kMaxJsonDepth + 1;

  // The code points that end an unquoted string (and a bare word).
  static bool is_terminator(char32_t c) { return c == ',' || c == ':' || c == ']' || c == '}'; }

 private:
  // Structure (parser.cpp).
  void skip_gap();
  void parse_array();
  void parse_object();
  void parse_literal();
  bool open_nested(char bracket);

  // Tokens (parser_tokens.cpp).
  void parse_quoted_string();
  void parse_unquoted_string();
  void parse_number();
  void write_string_char(char32_t c);
  void write_ascii_escape(char32_t c);
  void write_whitespace_run(std::size_t end);
  void copy_ascii_run(std::size_t end);

  bool at_end() const { return pos_ >= text_.size(); }
  char32_t current() const { return text_[pos_]; }
  void skip_whitespace() {
    while (!at_end() && is_whitespace(current())) ++pos_;
  }
  void write(char c) { out_.push_back(c); }
  void write(std::string_view s) { out_.append(s.data(), s.size()); }

  std::u32string_view text_;
  TextBuffer& out_;
  std::size_t pos_ = 0;
  bool ensure_ascii_;
  int depth_ = 0;
  bool stopped_ = false;
};

// One run of the value rule over text, starting at its first code point: the
// repaired JSON text.
TextBuffer repair_to_buffer(std::u32string_view text, bool ensure_ascii);
std::string repair_to_text(std::u32string_view text, bool ensure_ascii);

}  // namespace mendora
