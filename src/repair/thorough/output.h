// What the thorough parser produces, in one of two forms: the repaired
// JSON text, or the JsonDocument the strict reader would make of that text,
// built without writing it.
//
// The parser states what it produces (a literal, a bracket, a separator, a
// piece of string, a number's text) and may take back the end of a string
// or mute itself while it reads a value it drops; this output spells that
// as JSON, or builds the nodes and decoded strings. The document form gives
// up where it cannot be sure to build exactly what the read would make (a
// number the read refuses, an escape it decodes otherwise than here, the
// nesting stop); the caller then takes the text road. It also cannot put a
// bracket before a root it has built: the parser asks for it
// (wrap_root_in_array) and the caller builds again with the bracket opened
// first.
#pragma once

#include <cstddef>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "repair/json/json_document.h"
#include "repair/json/json_document_builder.h"
#include "repair/text/output_cursor.h"
#include "repair/text/repaired_text.h"

namespace mendora {

class ThoroughOutput {
 public:
  using Index = JsonDocument::Index;

  // The text form, appended to out; expected_size sizes it.
  ThoroughOutput(RepairedText& out, std::size_t expected_size, bool ensure_ascii);
  // The document form; with wrapped_root the root array is open before the
  // first value.
  ThoroughOutput(JsonDocument& document, std::size_t text_size, bool wrapped_root,
                 KeyOrderCache* key_orders = nullptr);

  bool builds_document() const { return builder_ != nullptr; }
  // Whether the text spells non-ASCII characters as \u escapes, so that a
  // run of string text must stop at them.
  bool escapes_non_ascii() const { return builder_ == nullptr && ensure_ascii_; }
  // Only a document that neither gave up nor needs its root wrapped is to be
  // used.
  bool gave_up() const { return gave_up_ || (wrapped_root_ && !wrapped_root_closed_); }
  bool needs_wrapped_root() const { return needs_wrapped_root_; }
  // Cuts the buffers to what was produced.
  void finish();

  // While muted (a value read to be dropped) nothing is produced.
  void mute() { ++muted_; }
  void unmute() { --muted_; }

  void literal(std::string_view json_word);
  void null_value() { literal("null"); }

  void open_array();
  void open_object();
  // Between two elements or members.
  void separator() {
    if (live_text()) text_->put(',');
  }
  void close_array(Index elements);
  void close_object();
  // Before a member's key string.
  void begin_key() {
    if (live_document()) builder_->add_key();
  }
  // Between a key and its value.
  void name_separator() {
    if (live_text()) text_->put(':');
  }

  void open_string() {
    if (muted_ != 0) return;
    if (builder_ == nullptr) return text_->put('"');
    string_offset_ = builder_->strings_size();
  }
  void close_string() {
    if (muted_ != 0) return;
    if (builder_ == nullptr) return text_->put('"');
    builder_->push_string(string_offset_);
  }
  // Bytes a string holds as they stand: no quote, backslash or control
  // character, and no non-ASCII one where the text escapes those.
  void string_run(std::string_view run) { string_run(run.data(), run.size(), run.size()); }
  // The same for n bytes at run, with `readable` bytes readable from run on:
  // a short run is copied as one fixed block, which needs no call (both
  // forms keep room past what was written for it).
  void string_run(const char* run, std::size_t n, std::size_t readable) {
    if (muted_ != 0) return;
    if (builder_ == nullptr) return text_->put_run(run, n, readable);
    constexpr std::size_t kShort = JsonDocumentBuilder::kShortRunBytes;
    builder_->reserve_strings(n);
    char*& cursor = builder_->string_cursor();
    std::memcpy(cursor, run, n <= kShort && readable >= kShort ? kShort : n);
    cursor += n;
  }
  // One character of a string's value, escaped as JSON needs.
  void string_char(char32_t c);
  // An escape as it stands in the input, one that JSON defines: a letter
  // (\n, \"), a \u escape of a character that is no surrogate, or a whole
  // surrogate pair.
  void json_escape(std::string_view escape);
  // U+FFFD for a \u escape that stood for half a pair.
  void replacement_char();
  // Marks inside the string being read, to cut it back to one.
  std::size_t string_mark() const;
  void cut_string(std::size_t mark);
  // Drops the spaces that end what the string holds so far.
  void trim_string_spaces();

  // A number as JSON writes it.
  void number(std::string_view json_number);

  // The root: mark where it begins; wrap_root_in_array puts the first value
  // in an array of several (false when the form cannot: stop there), and
  // close_wrapped_root closes that array after the last.
  std::size_t root_mark() const { return builder_ == nullptr ? text_->written() : 0; }
  bool wrap_root_in_array(std::size_t mark);
  void close_wrapped_root(Index values);
  // Where the nesting stop ended a value dropped after `after_member`
  // members: what the text needs for the read to report the depth.
  void depth_stop(bool after_member, int stop_depth);

 private:
  bool live_text() const { return muted_ == 0 && builder_ == nullptr; }
  bool live_document() const { return muted_ == 0 && builder_ != nullptr; }
  void give_up() { gave_up_ = true; }
  void give_up_beyond_reader_depth();

  // The text form's cursor (the document form writes no text).
  std::optional<OutputCursor> text_;
  bool ensure_ascii_ = false;
  // The document form's builder, and the containers open in it, innermost
  // last (an array's self is its node).
  std::optional<JsonDocumentBuilder> document_builder_;
  JsonDocumentBuilder* builder_ = nullptr;
  std::vector<JsonDocumentBuilder::OpenObject> open_;
  std::size_t string_offset_ = 0;
  bool wrapped_root_ = false;
  bool wrapped_root_closed_ = false;
  int muted_ = 0;
  bool gave_up_ = false;
  bool needs_wrapped_root_ = false;
};

}  // namespace mendora
