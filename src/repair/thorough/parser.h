// The thorough repair parser: a second tolerant reader over the payload's
// UTF-8 bytes, for damage the standard parser refuses or misreads (raw line
// breaks and bare quotes inside strings, missing quotes, placeholders,
// mismatched closers, truncated numbers, typographic quotes...). Like the
// standard parser it produces one JSON value and never fails, as text or as
// the document (thorough/output.h); unlike it every text it writes is strict
// JSON (except nesting beyond the reader's limit, where it stops after the
// opening bracket too deep, as the standard parser does, so that the reader
// reports the depth).
//
// Every decision is taken in one forward pass: where a rule must look ahead
// (after a quote, at a line break inside a string, after a number) it looks
// over one run of blanks and at most one short word, and what it looked at is
// read again at most once more, so the time stays linear in the input. The
// one step back, a string cut at the comma where the next member began,
// re-reads only that member's key. Three look-aheads go further and keep
// their answers so that no text is searched twice: for the brackets a string
// opened to close (inside_embedded_brackets), for a later quote that can
// close a string (closing_quote_from) and for three closing quotes.
//
// thorough/structure.cpp holds gaps, values, arrays, objects and
// placeholders; thorough/strings.cpp quoted strings and their escapes;
// thorough/words.cpp bare words, unquoted strings and numbers.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "repair/base/interrupt_poll.h"
#include "repair/json/json_reader.h"
#include "repair/text/repaired_text.h"
#include "repair/text/unicode.h"
#include "repair/text/utf8.h"
#include "repair/thorough/output.h"

namespace mendora {

// Where a value stands: it decides which characters end an unquoted value
// and what may follow a quote that closes a string.
enum class Slot { top, element, key, member_value };

// Characters that only take up room, read as blanks between tokens.
inline bool is_invisible_blank(char32_t c) { return c == 0x200B || c == 0x2060 || c == 0xFEFF || c == 0x180E; }
inline bool is_blank_or_invisible(char32_t c) { return is_whitespace(c) || is_invisible_blank(c); }

// Typographic quotes that may stand for a double or single quote.
inline bool is_typographic_double_quote(char32_t c) { return c == 0x201C || c == 0x201D; }
inline bool is_typographic_single_quote(char32_t c) { return c == 0x2018 || c == 0x2019; }

inline bool is_ascii_punctuation(unsigned char b) {
  return (b > ' ' && b < '0') || (b > '9' && b < 'A') || (b > 'Z' && b < 'a') || (b > 'z' && b < 0x7F);
}

class ThoroughParser {
 public:
  // Produces into out; reads text (valid UTF-8) from its first byte. With a
  // poll hook, a long repair stops early when the hook asks.
  ThoroughParser(std::string_view text, ThoroughOutput& out, const InterruptPoll& poll = {});

  // Whether the nesting stop or the poll hook ended the repair early, and
  // whether it was the hook: what was produced is then to be dropped.
  bool stopped() const { return stopped_; }
  bool interrupted() const { return checkpoint_.stopped(); }

  // Produces exactly one value (null at the end of the text).
  void parse_value(Slot slot);

  // Produces the value at the start of the text; when more values of the
  // same kind follow it (same_kind_value_follows), one after another or
  // separated by commas, the array of them all.
  void parse_document();

  // For a reply without brackets: produces the one scalar (quoted string,
  // number or literal word) that makes up the whole text apart from blanks
  // and comments; false, with out in an unspecified state, when the text is
  // anything else (prose, nothing).
  bool parse_lone_scalar();

  // For a reply that begins with a quoted key and its colon: the members
  // written without their braces, as one object.
  void parse_members_without_braces();

  static constexpr int kStopDepth = kMaxJsonDepth + 1;

 private:
  // How a quoted string's body ended.
  enum class StringEnd { closing_quote, line_end, next_member, end_of_text };
  // A blank run: where it ends and whether it holds a line break.
  struct BlankRun {
    std::size_t end;
    bool has_line_break;
  };

  // Structure (thorough/structure.cpp). skip_gap: blanks and comments; a
  // position on anything else is decided without a call.
  void skip_gap() {
    if (!at_end()) {
      const unsigned char b = byte_at(pos_);
      if (b > ' ' && b < 0x80 && b != '/' && b != '#' && b != '\\') return;
    }
    skip_blanks_and_comments();
  }
  void skip_blanks_and_comments();
  bool comment_at(std::size_t i) const;
  bool escaped_bracket_at(std::size_t i) const;
  void parse_array();
  void parse_object(bool braced = true, bool bracket_opened = false);
  bool object_in_brackets_at(std::size_t bracket) const;
  void parse_member();
  void drop_value(bool after_member);
  bool wrong_closer_goes_on() const;
  bool open_container(char bracket, bool consume = true);
  void close_container(char bracket, JsonDocument::Index elements = 0);
  bool parent_is_array() const { return open_kinds_.size() >= 2 && open_kinds_[open_kinds_.size() - 2] == '['; }
  // Where a placeholder for elided items at i ends, or npos; most positions
  // begin with neither a dot nor an ellipsis, which is decided without a call.
  std::size_t placeholder_end(std::size_t i) const {
    if (i < text_.size() && byte_at(i) != '.' && byte_at(i) != 0xE2) return std::string_view::npos;
    return placeholder_end_from(i);
  }
  std::size_t placeholder_end_from(std::size_t i) const;
  bool value_complete_at(std::size_t i, Slot slot) const;

  // Quoted strings (thorough/strings.cpp).
  void parse_quoted_string(Slot slot);
  StringEnd parse_string_body(Slot slot);
  bool parse_triple_quoted_body(Slot slot);
  bool skip_concatenation();
  enum class QuoteRole { closes, inner, closes_a_key };
  QuoteRole role_of_quote(std::size_t after, Slot slot) const;
  bool comma_leads_to_structure(std::size_t after, Slot slot) const;
  bool value_begins_at(std::size_t i) const;
  // The last comma inside a string, and the one after which a quote opened
  // what may be the next member's key: where the string ends if a key shows
  // up later. Offsets in the text and in the output.
  struct StringMarks {
    std::size_t comma_at = std::string_view::npos;
    std::size_t comma_written = 0;
    std::size_t member_at = std::string_view::npos;
    std::size_t member_written = 0;
  };
  bool comma_just_before(const StringMarks& marks, std::size_t i) const;
  void count_bracket(unsigned char b);
  bool inside_embedded_brackets(std::size_t i) const { return string_brackets_ > 0 && embedded_brackets_close(i); }
  bool embedded_brackets_close(std::size_t i) const;
  struct QuoteSearch {
    std::size_t from = std::string_view::npos;
    std::size_t found = 0;
  };
  std::size_t closing_quote_from(std::size_t i, QuoteSearch& search) const;
  bool text_goes_on_after_closers(std::size_t i) const;
  std::size_t find_closers_tail() const;
  bool closers_tail_closes_containers() const;
  bool quoted_item_follows(std::size_t after, Slot slot) const;
  bool next_item_after_comma(std::size_t after, Slot slot) const;
  bool next_line_begins_item(std::size_t line_break, Slot slot, bool comma_ends_line) const;
  void copy_blank_run_into_string(std::size_t end);
  void parse_escape(Slot slot);
  // Asked once per value and per piece of a string: true when the poll hook
  // stopped the repair, which then unwinds like the nesting stop.
  bool interrupted_here() {
    if (!checkpoint_.stop_at(pos_)) return false;
    stopped_ = true;
    return true;
  }
  void parse_unicode_escape();
  std::size_t hex_digits_at(std::size_t i, std::size_t most) const;

  // Bare words, unquoted strings and numbers (thorough/words.cpp).
  void parse_bare_word(Slot slot);
  void parse_unquoted_string(Slot slot);
  bool unquoted_ends_before_blanks(const BlankRun& run, Slot slot) const;
  void parse_number(Slot slot);
  // A number token kept as the string of its text.
  void number_as_text(std::string_view token);
  bool number_ends_at(std::size_t i, Slot slot) const;
  bool bare_word_then_at(std::size_t i, std::string_view marks) const;
  bool literal_word_at(std::size_t i, std::size_t& end, std::string_view& literal) const;

  // Characters.
  bool at_end() const { return pos_ >= text_.size(); }
  unsigned char byte_at(std::size_t i) const { return static_cast<unsigned char>(text_[i]); }
  Utf8CodePoint code_point_at(std::size_t i) const { return decode_utf8_at(text_.data() + i, text_.size() - i); }
  std::size_t char_length_at(std::size_t i) const { return byte_at(i) < 0x80 ? 1 : code_point_at(i).length; }
  // A double, single or typographic quote at i: its length in bytes, else 0.
  std::size_t quote_length_at(std::size_t i) const {
    const unsigned char b = byte_at(i);
    if (b == '"' || b == '\'') return 1;
    return b == 0xE2 ? typographic_quote_length_at(i) : 0;  // every typographic quote begins with 0xE2
  }
  std::size_t typographic_quote_length_at(std::size_t i) const;
  // The run of blanks (whitespace and invisible characters) from i; outside
  // strings the two characters \n, \r and \t count as blanks too (a reply
  // escaped for a string that was not one), which copy_blank_run_into_string
  // asks not to. Most positions hold none, which is decided here without a
  // call.
  BlankRun blank_run(std::size_t i, bool escaped_blanks = true) const {
    if (i < text_.size() && byte_at(i) > ' ' && byte_at(i) < 0x80 && byte_at(i) != '\\') return {i, false};
    return blank_run_from(i, escaped_blanks);
  }
  // The look-aheads and the gap skip after them mostly ask for the same run
  // in turn (after a quote, after a comma): the last answer is kept.
  BlankRun blank_run_from(std::size_t i, bool escaped_blanks) const {
    if (i == last_blank_.from && escaped_blanks == last_blank_.escaped_blanks) return last_blank_.run;
    last_blank_ = {i, escaped_blanks, scan_blank_run(i, escaped_blanks)};
    return last_blank_.run;
  }
  BlankRun scan_blank_run(std::size_t i, bool escaped_blanks) const;
  bool escaped_blank_at(std::size_t i) const {
    if (byte_at(i) != '\\' || i + 1 >= text_.size()) return false;
    const unsigned char next = byte_at(i + 1);
    return next == 'n' || next == 'r' || next == 't';
  }
  bool is_closer(unsigned char b) const { return b == ',' || b == '}' || b == ']'; }

  std::string_view text_;
  ThoroughOutput& out_;
  std::size_t pos_ = 0;
  int depth_ = 0;
  bool stopped_ = false;
  // The kind ('[', '{' or kObjectInBrackets) of every open container,
  // innermost last, and how many arrays and objects are open.
  std::string open_kinds_;
  static constexpr char kObjectInBrackets = '(';
  int open_arrays_ = 0;
  int open_objects_ = 0;
  // Set by parse_number when the number had to become a string.
  bool number_became_text_ = false;
  // The number being read, as JSON writes it.
  std::string number_text_;
  // The string being read: how many brackets its own text holds open.
  int string_brackets_ = 0;
  // Answers kept so that look-aheads never read the same text twice (see
  // inside_embedded_brackets and closing_quote_from).
  mutable std::size_t embedded_until_ = 0;
  mutable std::size_t embedded_fails_until_ = 0;
  mutable QuoteSearch after_embedded_;
  mutable QuoteSearch after_closers_;
  // Where the search for three closing quotes found none.
  std::size_t no_triple_double_from_ = std::string_view::npos;
  std::size_t no_triple_single_from_ = std::string_view::npos;
  // Where the run of closers that ends the text begins (find_closers_tail).
  std::size_t closers_tail_;
  // The last blank run scanned (see blank_run_from).
  struct KeptBlankRun {
    std::size_t from = std::string_view::npos;
    bool escaped_blanks = false;
    BlankRun run{};
  };
  mutable KeptBlankRun last_blank_;
  InterruptCheckpoint checkpoint_;
};

// Whether the bracket at `bracket` is followed by what JSON holds there
// rather than by prose.
bool bracket_opens_json(std::string_view text, std::size_t bracket);

// Whether the value at `next` continues a run of values of one kind that
// began at `first` (both at their opening bracket), to be read as one array.
bool same_kind_value_follows(std::string_view text, std::size_t first, std::size_t next);

// For a reply that is one JSON string: the document it holds when its
// content is a whole object or array, else empty.
std::string_view document_in_string(std::string_view content);

// What a thorough repair of a reply made: the value (built), none (the
// reply holds no JSON value), or nothing usable because the poll hook
// stopped it (interrupted) or, for the document form, because the form
// cannot be sure to build what the text's read would (gave_up).
enum class ThoroughRepair { built, no_value, interrupted, gave_up };

// The whole thorough repair stage of a reply the strict reader refused: the
// payload found (code fence, leading prose, an escaped document) and run
// through the thorough parser, as JSON text appended to out...
ThoroughRepair thorough_repair_text(std::string_view text, bool ensure_ascii, const InterruptPoll& poll,
                                    RepairedText& out);

// ... or as the document the strict read of that text makes (with either
// ensure_ascii). key_orders, when given, lends the member orders of key
// sequences met before (see json/key_order_cache.h).
ThoroughRepair thorough_repair_document(std::string_view text, const InterruptPoll& poll, JsonDocument& document,
                                        KeyOrderCache* key_orders = nullptr);

}  // namespace mendora
