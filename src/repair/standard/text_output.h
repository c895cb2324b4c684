// The repair parser's text output: the repaired value as JSON text, for the
// callers that want the text itself (and for the final strict read where
// the document output gave up).
//
// The parser states what it produces (a value, a bracket, a separator, a
// piece of string); this output spells it as JSON, escaping non-ASCII text
// when asked to.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "repair/json/json_document.h"
#include "repair/base/large_buffer.h"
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
  RepairTextOutput(RepairedText& out, std::size_t expected_size, bool ensure_ascii) : out_(out), ensure_ascii_(ensure_ascii) {
    const std::size_t start = out_.size();
    out_.resize(start + expected_size + 64);
    cursor_ = out_.data() + start;
    limit_ = out_.data() + out_.size();
  }

  // Cuts out down to what was written.
  void finish() { out_.resize(written()); }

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
  void copy_run(const char* run, std::size_t n, std::size_t readable) {
    constexpr std::size_t kShort = 16;
    if (n <= kShort && readable >= kShort) {
      // Most runs are short: copy a fixed block, which needs no call, and
      // keep only its first n bytes.
      reserve_output(kShort);
      std::memcpy(cursor_, run, kShort);
      cursor_ += n;
    } else {
      write(std::string_view(run, n));
    }
  }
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
      write_ascii_escape(c);
    } else {
      Sink sink{*this};
      append_utf8(sink, c);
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
  std::size_t open_number() const { return written(); }
  void number_char(char c) { write(c); }
  void number_text(std::string_view digits) { write(digits); }
  void cancel_number(std::size_t mark) { cursor_ = out_.data() + mark; }
  void close_number() {}

 private:
  static std::size_t utf8_length_at(std::string_view text, std::size_t at) {
    const unsigned char b = static_cast<unsigned char>(text[at]);
    return b < 0x80 ? 1 : decode_utf8_at(text.data() + at, text.size() - at).length;
  }

  // The output is written through a cursor into out's storage, which is
  // kept larger than what was written, so that a write is a bounds check
  // and a store.
  std::size_t written() const { return static_cast<std::size_t>(cursor_ - out_.data()); }
  void reserve_output(std::size_t n) {
    if (static_cast<std::size_t>(limit_ - cursor_) < n) grow_output(n);
  }
  void grow_output(std::size_t n) {
    const std::size_t used = written();
    out_.resize(std::max(used + n, 2 * out_.size()));
    cursor_ = out_.data() + used;
    limit_ = out_.data() + out_.size();
  }
  void write(char c) {
    reserve_output(1);
    *cursor_++ = c;
  }
  void write(std::string_view s) {
    reserve_output(s.size());
    std::memcpy(cursor_, s.data(), s.size());
    cursor_ += s.size();
  }
  void write_ascii_escape(char32_t c) {
    static const char kHex[] = "0123456789abcdef";
    auto write_unit = [this](char32_t unit) {
      const char escape[6] = {'\\', 'u', kHex[(unit >> 12) & 0xF], kHex[(unit >> 8) & 0xF],
                              kHex[(unit >> 4) & 0xF], kHex[unit & 0xF]};
      write(std::string_view(escape, 6));
    };
    if (c < 0x10000) {
      write_unit(c);
    } else {
      const char32_t offset = c - 0x10000;
      write_unit(0xD800 + (offset >> 10));
      write_unit(0xDC00 + (offset & 0x3FF));
    }
  }
  // What append_utf8 writes to.
  struct Sink {
    RepairTextOutput& output;
    void push_back(char c) { output.write(c); }
    void append(const char* s, std::size_t n) { output.write(std::string_view(s, n)); }
  };

  RepairedText& out_;
  char* cursor_ = nullptr;
  char* limit_ = nullptr;
  bool ensure_ascii_;
};

}  // namespace mendora
