// The two forms of the thorough parser's output (see thorough/output.h).
#include "repair/thorough/output.h"

#include "repair/json/json_number_reading.h"
#include "repair/json/json_reader.h"
#include "repair/text/ascii.h"
#include "repair/text/json_escape.h"
#include "repair/text/utf8.h"

namespace mendora {

namespace {

// Nodes the usual repair makes per byte of its text, for sizing.
constexpr std::size_t kTextBytesPerNode = 8;

}  // namespace

// Leaves builder_ null, and that null is what the other methods test to choose the text form.
ThoroughOutput::ThoroughOutput(RepairedText& out, std::size_t expected_size, bool ensure_ascii)
    : ensure_ascii_(ensure_ascii) {
  text_.emplace(out, expected_size);
}

ThoroughOutput::ThoroughOutput(JsonDocument& document, std::size_t text_size, bool wrapped_root,
                               KeyOrderCache* key_orders)
    : wrapped_root_(wrapped_root) {
  // The node estimate follows the text size with a small floor: 800 bytes of text reserve for 800
  // / 8 + 16 = 116 nodes, and an empty text still for 16.
  document_builder_.emplace(document, text_size, text_size / kTextBytesPerNode + 16, key_orders);
  builder_ = &*document_builder_;
  // Must follow the assignment of builder_, since open_array would otherwise take the text branch.
  if (wrapped_root_) open_array();
}

void ThoroughOutput::finish() {
  if (builder_ == nullptr) {
    text_->finish();
  } else {
    builder_->finish();
  }
}

void ThoroughOutput::literal(std::string_view json_word) {
  if (muted_ != 0) return;
  if (builder_ == nullptr) return text_->put(json_word);
  // The first letter alone decides, so the word must not be empty; anything but n or t becomes
  // false.
  if (json_word[0] == 'n') {
    builder_->push_scalar(JsonKind::Null);
  } else {
    builder_->push_scalar(JsonKind::Bool, json_word[0] == 't' ? 1 : 0);
  }
}

void ThoroughOutput::open_array() {
  if (muted_ != 0) return;
  if (builder_ == nullptr) return text_->put('[');
  open_.push_back({builder_->open_array(), 0});
  give_up_beyond_reader_depth();
}

void ThoroughOutput::open_object() {
  if (muted_ != 0) return;
  if (builder_ == nullptr) return text_->put('{');
  open_.push_back(builder_->open_object());
  give_up_beyond_reader_depth();
}

// The parser stops at the reader's depth, but counts from the first value:
// the array a run of values is wrapped in is one level more, which only the
// read of the text can report as the reader does.
void ThoroughOutput::give_up_beyond_reader_depth() {
  // Only sets a flag: the container stays on open_, so the close calls that follow still find
  // their match.
  if (open_.size() > static_cast<std::size_t>(kMaxJsonDepth)) give_up();
}

void ThoroughOutput::close_array(Index elements) {
  if (muted_ != 0) return;
  if (builder_ == nullptr) return text_->put(']');
  builder_->close_array(open_.back().self, elements);
  open_.pop_back();
}

void ThoroughOutput::close_object() {
  if (muted_ != 0) return;
  if (builder_ == nullptr) return text_->put('}');
  // Hands back the record open_object returned, so opens and closes must nest strictly; an
  // unmatched close would read an empty open_.
  builder_->close_object(open_.back());
  open_.pop_back();
}

void ThoroughOutput::string_char(char32_t c) {
  if (muted_ != 0) return;
  if (builder_ != nullptr) {
    // Four bytes is the longest UTF-8 sequence. CursorSink checks no bounds, so the room has to be
    // there before it writes.
    builder_->reserve_strings(4);
    CursorSink sink{builder_->string_cursor()};
    append_utf8(sink, c);
    return;
  }
  if (c < 0x80) {
    const auto b = static_cast<unsigned char>(c);
    if (needs_json_escape(b)) return text_->advance_to(write_byte_escape(text_->room(kMaxEscapeBytes), b));
    return text_->put(static_cast<char>(b));
  }
  if (ensure_ascii_) return text_->advance_to(write_code_point_escape(text_->room(kMaxEscapeBytes), c));
  append_utf8(*text_, c);
}

void ThoroughOutput::json_escape(std::string_view escape) {
  if (muted_ != 0) return;
  if (builder_ == nullptr) return text_->put(escape);
  if (const char decoded = json_escape_value(escape[1])) {
    builder_->reserve_strings(1);
    *builder_->string_cursor()++ = decoded;
    return;
  }
  long unit = hex4_at(escape, 2);
  if (escape.size() == 12) unit = 0x10000 + ((unit - 0xD800) << 10) + (hex4_at(escape, 8) - 0xDC00);
  // A space spelled as an escape is no space to trim_string_spaces, which
  // reads the text; the text road keeps that apart.
  if (unit == ' ') return give_up();
  builder_->reserve_strings(4);
  CursorSink sink{builder_->string_cursor()};
  append_utf8(sink, static_cast<char32_t>(unit));
}

void ThoroughOutput::replacement_char() {
  if (muted_ != 0) return;
  if (builder_ == nullptr) return text_->put("\\ufffd");
  string_char(0xFFFD);
}

// The mark is an offset, not a pointer, and counts from the start of the whole buffer, so it only
// means something to cut_string on the same output.
std::size_t ThoroughOutput::string_mark() const {
  return builder_ == nullptr ? text_->written() : builder_->strings_size();
}

void ThoroughOutput::cut_string(std::size_t mark) {
  if (muted_ != 0) return;
  if (builder_ == nullptr) return text_->cut(mark);
  // Steps back over the bytes written since the mark: with 50 bytes held and a mark of 42, the
  // cursor moves back 8.
  builder_->string_cursor() -= builder_->strings_size() - mark;
}

void ThoroughOutput::trim_string_spaces() {
  if (muted_ != 0) return;
  if (builder_ == nullptr) {
    // The string's opening quote stops it.
    while (text_->last() == ' ') text_->drop_last();
    return;
  }
  // Decoded strings share one buffer, so string_offset_ is the stop that keeps the trim out of the
  // string before this one.
  char*& cursor = builder_->string_cursor();
  while (builder_->strings_size() > string_offset_ && cursor[-1] == ' ') --cursor;
}

void ThoroughOutput::number(std::string_view json_number) {
  if (muted_ != 0) return;
  if (builder_ == nullptr) return text_->put(json_number);
  const char* const end = json_number.data() + json_number.size();
  const NumberRead read = read_json_number(json_number.data(), end, *builder_);
  if (read.status != NumberReadStatus::Read) return give_up();
  // The reader stopped early, so the node it pushed covers just the front of the number and is
  // taken back.
  if (read.at != end) {
    builder_->drop_last_node();
    give_up();
  }
}

bool ThoroughOutput::wrap_root_in_array(std::size_t mark) {
  if (builder_ == nullptr) {
    text_->insert(mark, '[');
    return true;
  }
  if (wrapped_root_) return true;
  // The first value is already built as the root, so this build ends here; the next, made with
  // wrapped_root, returns true above.
  needs_wrapped_root_ = true;
  return false;
}

void ThoroughOutput::close_wrapped_root(Index values) {
  if (builder_ == nullptr) return text_->put(']');
  close_array(values);
  // Until this is set, gave_up() reports true for a wrapped document, so one abandoned midway is
  // not used.
  wrapped_root_closed_ = true;
}

void ThoroughOutput::depth_stop(bool after_member, int stop_depth) {
  if (!live_text()) return give_up();
  if (after_member) text_->put(',');
  text_->put("\"\":");
  // The brackets stay unclosed: a stop_depth of 3 after a member gives ,"":[[[ in the text.
  text_->put(std::string(static_cast<std::size_t>(stop_depth), '['));
}

}  // namespace mendora
