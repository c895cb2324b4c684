// The repair parser's text output: the repaired value as JSON text, for the
// callers that want the text itself (and for the final strict read where
// the document output gave up).
//
// The parser states what it produces (a value, a bracket, a separator, a
// piece of string); this output spells it as JSON, escaping non-ASCII text
// when asked to.
#pragma once

#include <cstddef>
#include <string_view>

#include "repair/json/json_document.h"
#include "repair/text/json_escape.h"
#include "repair/text/output_cursor.h"
#include "repair/text/repaired_text.h"
#include "repair/text/utf8.h"

namespace mendora {

class RepairTextOutput {
 public:
  // What the parser hands back when it opens a container (text needs none).
  struct Mark {};

  // Quoted runs may hold control characters: the text keeps them, and the
  // strict read refuses them.
  static constexpr bool kStopsAtControl = false;
  // Numbers go through the rule, which writes their text.
  static constexpr bool kReadsNumbersInPlace = false;
  const char* read_number_in_place(const char*, const char*) { return nullptr; }
  void drop_number() {}

  // Appends to out, which holds room beyond what was written until finish().
  // expected_size: the text's length, which the usual repair about matches.
  RepairTextOutput(RepairedText& out, std::size_t expected_size, bool ensure_ascii)
      : out_(out, expected_size), ensure_ascii_(ensure_ascii) {}

  // Cuts out down to what was written.
  void finish() { out_.finish(); }

  bool escapes_non_ascii() const { return ensure_ascii_; }
  // Text can spell everything: it never gives up.
  static constexpr bool gave_up() { return false; }
  void give_up() {}

  void null_value() { write("null"); }
  void bool_value(bool value) { write(value ? std::string_view("true") : std::string_view("false")); }

  Mark open_array() {
    write('[');
    return {};
  }
  void element_separator() { write(','); }
  // A trailing comma stays in the text, where the strict read refuses it.
  void close_array(Mark, JsonDocument::Index, bool /*after_comma*/) { write(']'); }

  Mark open_object() {
    write('{');
    return {};
  }
  void member_separator() { write(','); }
  void begin_key() {}
  void name_separator() { write(':'); }
  void close_object(Mark, bool /*after_comma*/) { write('}'); }

  void open_string() { write('"'); }
  void close_string() { write('"'); }
  // n bytes of ordinary string text at run, with `readable` bytes readable
  // from run on.
  void copy_run(const char* run, std::size_t n, std::size_t readable) { out_.put_run(run, n, readable); }
  // A run of whitespace characters inside an unquoted string, as it stands.
  void copy_blank_run(const char* run, std::size_t n, std::size_t readable) { copy_run(run, n, readable); }
  // A double quote or backslash that belongs to the string's value.
  void escaped_char(char c) {
    const char escape[2] = {'\\', c};
    write(std::string_view(escape, 2));
  }
  // A character of the value that no run took.
  void string_char(char32_t c) {
    if (c < 0x80) {
      write(static_cast<char>(c));
    } else if (ensure_ascii_) {
      out_.advance_to(write_code_point_escape(out_.room(kMaxEscapeBytes), c));
    } else {
      append_utf8(out_, c);
    }
  }
  // A backslash in a quoted string and the character after it, which starts
  // at `at` in text: copied whatever they are (the strict read judges them).
  // Returns the position after what was taken.
  std::size_t escape(std::string_view text, std::size_t at) {
    const std::size_t end = at + utf8_length_at(text, at);
    write('\\');
    write(text.substr(at, end - at));
    return end;
  }
  // A backslash that ends the text.
  void lone_backslash() { write('\\'); }

  // A number's text is written as the parser goes; a text that proves not
  // to be a number is taken back to its mark.
  std::size_t open_number() const { return out_.written(); }
  void number_char(char c) { write(c); }
  void number_text(std::string_view digits) { write(digits); }
  void cancel_number(std::size_t mark) { out_.cut(mark); }
  void close_number() {}

 private:
  static std::size_t utf8_length_at(std::string_view text, std::size_t at) {
    const unsigned char b = static_cast<unsigned char>(text[at]);
    return b < 0x80 ? 1 : decode_utf8_at(text.data() + at, text.size() - at).length;
  }

  void write(char c) { out_.put(c); }
  void write(std::string_view s) { out_.put(s); }
  OutputCursor out_;
  bool ensure_ascii_;
};

}  // namespace mendora
