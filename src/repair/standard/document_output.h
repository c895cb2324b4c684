// The repair parser's document output: builds the JsonDocument that the
// strict reader would make of the repaired text, without writing the text.
//
// It takes only what it can build exactly as that read would: a number
// text the reader refuses or finds out of range, an escape it refuses or
// would decode to a lone surrogate, a control character in a string, a
// comma left before a closing bracket, the nesting stop: at any of them it
// gives up, and the caller repairs the text again through the text output,
// whose read then reports the fault with its line and column. Strings hold decoded bytes, so ensure_ascii, which only
// changes how the text spells them, does not matter here.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "repair/json/json_document_builder.h"
#include "repair/json/json_number_reading.h"
#include "repair/json/json_reader.h"
#include "repair/text/utf8.h"

namespace mendora {

class RepairDocumentOutput {
 public:
  using Index = JsonDocument::Index;

  // Quoted runs stop at control characters, which a string cannot hold.
  static constexpr bool kStopsAtControl = true;

  // The longest text built directly: its repaired text, at most a small
  // multiple of it, stays within what the strict reader takes.
  static constexpr std::size_t kMaxDirectTextBytes = kMaxDocumentBytes / 16;

  // Builds into document; text_size sizes the buffers.
  RepairDocumentOutput(JsonDocument& document, std::size_t text_size, KeyOrderCache* key_orders = nullptr)
      : builder_(document, text_size, text_size / kTextBytesPerNode + 16, key_orders) {}

  // Cuts the document's buffers to what was built.
  void finish() { builder_.finish(); }

  static constexpr bool escapes_non_ascii() { return false; }
  bool gave_up() const { return gave_up_; }
  void give_up() { gave_up_ = true; }

  void null_value() { builder_.push_scalar(JsonKind::Null); }
  void bool_value(bool value) { builder_.push_scalar(JsonKind::Bool, value ? 1 : 0); }

  Index open_array() { return builder_.open_array(); }
  void element_separator() {}
  // after_comma: the text would hold a trailing comma, which the read refuses.
  void close_array(Index self, Index count, bool after_comma) {
    if (after_comma) return give_up();
    builder_.close_array(self, count);
  }

  JsonDocumentBuilder::OpenObject open_object() { return builder_.open_object(); }
  void member_separator() {}
  void begin_key() { builder_.add_key(); }
  void name_separator() {}
  void close_object(JsonDocumentBuilder::OpenObject object, bool after_comma) {
    if (after_comma) return give_up();
    builder_.close_object(object);
  }

  void open_string() { string_offset_ = builder_.strings_size(); }
  void close_string() { builder_.push_string(string_offset_); }
  void copy_run(const char* run, std::size_t n, std::size_t readable) {
    constexpr std::size_t kShort = JsonDocumentBuilder::kShortRunBytes;
    builder_.reserve_strings(n);
    char*& cursor = builder_.string_cursor();
    // The builder's slack takes the whole block of a short run.
    std::memcpy(cursor, run, n <= kShort && readable >= kShort ? kShort : n);
    cursor += n;
  }
  void copy_blank_run(const char* run, std::size_t n, std::size_t readable) {
    for (std::size_t i = 0; i < n; ++i) {
      if (static_cast<unsigned char>(run[i]) < 0x20) return give_up();
    }
    copy_run(run, n, readable);
  }
  void escaped_char(char c) { put(c); }
  void string_char(char32_t c) {
    if (c < 0x20) return give_up();
    builder_.reserve_strings(4);
    CursorSink sink{builder_.string_cursor()};
    append_utf8(sink, c);
  }
  std::size_t escape(std::string_view text, std::size_t at);
  void lone_backslash() { give_up(); }

  // A number that the rule would keep as it stands is read in one pass
  // where it is: read_number_in_place reads the longest number text at
  // begin and pushes its node, giving its end, or nullptr where the read
  // refuses it or finds it out of range (nothing pushed). The parser then
  // decides whether the rule keeps exactly that text, and drop_number takes
  // the node back where it would not.
  static constexpr bool kReadsNumbersInPlace = true;
  const char* read_number_in_place(const char* begin, const char* end) {
    const NumberRead read = read_json_number(begin, end, builder_);
    return read.status == NumberReadStatus::Read ? read.at : nullptr;
  }
  void drop_number() { builder_.drop_last_node(); }

  // Otherwise the number's text is read where it stands in the input while it is one
  // slice of it (most are); a character the rule changes or adds makes it
  // a copy.
  std::size_t open_number() {
    number_begin_ = number_end_ = nullptr;
    number_copied_ = false;
    return 0;
  }
  void number_text(std::string_view piece) {
    if (!number_copied_) {
      if (number_begin_ == nullptr) number_begin_ = piece.data();
      if (number_end_ == nullptr || number_end_ == piece.data()) {
        number_end_ = piece.data() + piece.size();
        return;
      }
      copy_number();
    }
    number_.append(piece.data(), piece.size());
  }
  void number_char(char c) {
    if (!number_copied_) copy_number();
    number_.push_back(c);
  }
  void cancel_number(std::size_t) {}
  void close_number() {
    const char* const begin = number_copied_ ? number_.data() : number_begin_;
    const char* const end = number_copied_ ? number_.data() + number_.size() : number_end_;
    if (begin == end) return give_up();
    const NumberRead read = read_json_number(begin, end, builder_);
    if (read.status != NumberReadStatus::Read) return give_up();
    // Unreachable by the parser's number rule, which ends its text where the
    // grammar does; kept so that a change there cannot go unnoticed.
    if (read.at != end) give_up();
  }

 private:
  static constexpr std::size_t kTextBytesPerNode = 8;

  void copy_number() {
    number_.clear();
    if (number_begin_ != nullptr) number_.append(number_begin_, static_cast<std::size_t>(number_end_ - number_begin_));
    number_copied_ = true;
  }
  void put(char c) {
    builder_.reserve_strings(1);
    *builder_.string_cursor()++ = c;
  }

  JsonDocumentBuilder builder_;
  std::size_t string_offset_ = 0;
  // The number's text: [number_begin_, number_end_) of the input, or number_
  // once number_copied_.
  const char* number_begin_ = nullptr;
  const char* number_end_ = nullptr;
  bool number_copied_ = false;
  std::string number_;
  bool gave_up_ = false;
};

}  // namespace mendora
