// The repair parser: a tolerant recursive-descent reader over the payload's
// UTF-8 bytes that never fails and produces one repaired JSON value. Its
// Output decides the form: RepairTextOutput writes the JSON text (which the
// strict reader judges afterwards), RepairDocumentOutput builds the
// document that read would make, giving up where it cannot be sure to.
//
// The position is a byte offset that always stands at the start of a
// character; the rules look at the code point there and step over its bytes.
// Every character the rules single out by value (brackets, quotes, commas,
// slashes, digits) is ASCII, and in valid UTF-8 such a byte is never part of
// a longer character, so runs of ordinary text are scanned and copied as
// bytes.
//
// parser.cpp holds the structure (gaps, values, literals, arrays, objects);
// parser_tokens.cpp the token rules (quoted and unquoted strings, numbers).
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "repair/base/interrupt_poll.h"
#include "repair/json/json_reader.h"
#include "repair/base/large_buffer.h"
#include "repair/standard/document_output.h"
#include "repair/standard/text_output.h"
#include "repair/text/unicode.h"
#include "repair/text/utf8.h"

namespace mendora {

// What the rules of both outputs share.
struct RepairParserRules {
  // A nesting level the strict reader refuses: the repair stops once an
  // array or object opens at this level, right after writing its bracket.
  // What was written is then a prefix of the full repair, so the reader
  // reports the same first fault it would have found in the whole text.
  static constexpr int kStopDepth = kMaxJsonDepth + 1;

  // The code points that end an unquoted string (and a bare word).
  static bool is_terminator(char32_t c) { return c == ',' || c == ':' || c == ']' || c == '}'; }
};

template <typename Output>
class RepairParser : public RepairParserRules {
 public:
  // Reads text (valid UTF-8) from its first byte into out. With a poll
  // hook, a long repair stops early when the hook asks (see interrupted()).
  RepairParser(std::string_view text, Output& out, const InterruptPoll& poll = {})
      : text_(text), out_(out), checkpoint_(poll) {}

  // Produces exactly one value (null at the end of the text). Afterwards the
  // position is just after what the value consumed.
  void parse_value();

  // Whether the poll hook stopped the repair; what was produced is then
  // incomplete and is to be dropped.
  bool interrupted() const { return checkpoint_.stopped(); }

 private:
  // Structure (parser.cpp). skip_gap: whitespace, at most one comment,
  // whitespace; a position on anything else is decided without a call.
  void skip_gap() {
    if (at_end()) return;
    const unsigned char b = current_byte();
    if (b > ' ' && b < 0x80 && b != '/') return;
    skip_gap_at_blank_or_slash();
  }
  void skip_gap_at_blank_or_slash();
  void parse_array();
  void parse_object();
  void parse_literal();
  bool open_nested();
  // Asked once per value and per piece of a string: true when the poll hook
  // stopped the repair or the output gave up, which then unwinds like the
  // depth stop.
  bool interrupted_here() {
    if (!checkpoint_.stop_at(pos_) && !out_.gave_up()) return false;
    stopped_ = true;
    return true;
  }

  // Tokens (parser_tokens.cpp).
  void parse_quoted_string();
  void parse_unquoted_string();
  void parse_number();
  bool read_number_in_place();
  // Hands the text from the position up to end to the output as a run of
  // the string, and moves there.
  void copy_run(std::size_t end) {
    out_.copy_run(text_.data() + pos_, end - pos_, text_.size() - pos_);
    pos_ = end;
  }

  bool at_end() const { return pos_ >= text_.size(); }
  unsigned char byte_at(std::size_t i) const { return static_cast<unsigned char>(text_[i]); }
  // The byte at the position: the whole character when below 0x80.
  unsigned char current_byte() const { return byte_at(pos_); }
  Utf8CodePoint code_point_at(std::size_t i) const { return decode_utf8_at(text_.data() + i, text_.size() - i); }
  Utf8CodePoint current() const { return code_point_at(pos_); }
  // The text from `from` up to `to` (both within it).
  std::string_view slice(std::size_t from, std::size_t to) const {
    return std::string_view(text_.data() + from, to - from);
  }
  // Moves past the character at the position.
  void advance() { pos_ += current_byte() < 0x80 ? 1 : current().length; }

  // Character tests at i that decode only non-ASCII.
  bool is_letter_at(std::size_t i) const {
    const unsigned char b = byte_at(i);
    if (b < 0x80) return is_ascii_letter(b);
    return is_letter(code_point_at(i).code_point);
  }
  bool can_begin_key_at(std::size_t i) const {
    const unsigned char b = byte_at(i);
    return b == '"' || b == '\'' || b == '_' || is_letter_at(i);
  }
  // The end of the run of whitespace characters that starts at i. Most
  // positions hold none, which is decided here without a call.
  std::size_t whitespace_end(std::size_t i) const {
    if (i < text_.size() && byte_at(i) > ' ' && byte_at(i) < 0x80) return i;
    return whitespace_run_end(i);
  }
  std::size_t whitespace_run_end(std::size_t i) const;
  void skip_whitespace() { pos_ = whitespace_end(pos_); }

  std::string_view text_;
  Output& out_;
  std::size_t pos_ = 0;
  int depth_ = 0;
  bool stopped_ = false;
  InterruptCheckpoint checkpoint_;
};

extern template class RepairParser<RepairTextOutput>;
extern template class RepairParser<RepairDocumentOutput>;

// One run of the value rule over text (valid UTF-8), starting at its first
// byte: the repaired JSON text.
RepairedText repair_to_buffer(std::string_view text, bool ensure_ascii);

// The same run building the document directly: Built when it is exactly what
// read_json_document makes of repair_to_buffer's text (with either
// ensure_ascii), GaveUp where that could not be made sure of, Interrupted
// when the poll hook stopped it. Only a Built document is to be used. A
// cache of key orders, where given, is shared with the builds before and
// after (see key_order_cache.h).
enum class DocumentBuild { Built, GaveUp, Interrupted };
DocumentBuild repair_to_document(std::string_view text, JsonDocument& document, const InterruptPoll& poll = {},
                                 KeyOrderCache* key_orders = nullptr);

}  // namespace mendora
