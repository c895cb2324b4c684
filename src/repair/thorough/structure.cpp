// The thorough parser's structure: gaps (blanks, invisible characters and
// comments of every kind), the value rule, arrays and objects with their
// comma, colon and closer repairs, and placeholders.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "repair/text/byte_scan.h"
#include "repair/thorough/parser.h"

namespace mendora {

ThoroughParser::ThoroughParser(std::string_view text, ThoroughOutput& out, const InterruptPoll& poll)
    : text_(text), out_(out), checkpoint_(poll) {
  closers_tail_ = find_closers_tail();
}

std::size_t ThoroughParser::typographic_quote_length_at(std::size_t i) const {
  const Utf8CodePoint c = code_point_at(i);
  return is_typographic_double_quote(c.code_point) || is_typographic_single_quote(c.code_point) ? c.length : 0;
}

ThoroughParser::BlankRun ThoroughParser::scan_blank_run(std::size_t i, bool escaped_blanks) const {
  bool line_break = false;
  const char* data = text_.data();
  const std::size_t end = text_.size();
  while (i < end) {
    const unsigned char b = byte_at(i);
    if (b == ' ') {
      // Indentation is mostly blanks: skip them eight at a time.
      ++i;
      while (end - i >= 8) {
        const std::uint64_t differs = byte_scan::load_word(data + i) ^ (byte_scan::kOnes * ' ');
        if (differs != 0) {
          i += byte_scan::clear_prefix_length(differs);
          break;
        }
        i += 8;
      }
    } else if (b == '\\') {
      if (!escaped_blanks || !escaped_blank_at(i)) break;
      line_break = line_break || byte_at(i + 1) != 't';
      i += 2;
    } else if (b < 0x80) {
      if (!is_whitespace(b)) break;
      line_break = line_break || b == '\n' || b == '\r';
      ++i;
    } else {
      const Utf8CodePoint c = code_point_at(i);
      if (!is_blank_or_invisible(c.code_point)) break;
      line_break = line_break || c.code_point == 0x2028 || c.code_point == 0x2029 || c.code_point == 0x85;
      i += c.length;
    }
  }
  return {i, line_break};
}

bool ThoroughParser::comment_at(std::size_t i) const {
  if (i + 1 >= text_.size()) return false;
  const char first = text_[i];
  const char second = text_[i + 1];
  // A hash comment needs a blank after it, so that #fff stays a value.
  return (first == '/' && (second == '/' || second == '*')) || (first == '#' && (second == ' ' || second == '\t'));
}

// Outside strings a backslash before a bracket or brace is a Markdown
// escape of the structure (\[1, 2\]) and is dropped.
bool ThoroughParser::escaped_bracket_at(std::size_t i) const {
  if (i + 1 >= text_.size() || byte_at(i) != '\\') return false;
  const unsigned char next = byte_at(i + 1);
  return next == '[' || next == ']' || next == '{' || next == '}';
}

void ThoroughParser::skip_blanks_and_comments() {
  for (;;) {
    pos_ = blank_run(pos_).end;
    if (escaped_bracket_at(pos_)) {
      ++pos_;
      return;
    }
    if (!comment_at(pos_)) return;
    if (text_[pos_ + 1] == '*') {
      const std::size_t close = text_.find("*/", pos_ + 2);
      pos_ = close == std::string_view::npos ? text_.size() : close + 2;
    } else {
      const void* line_feed = std::memchr(text_.data() + pos_, '\n', text_.size() - pos_);
      pos_ = line_feed == nullptr ? text_.size()
                                  : static_cast<std::size_t>(static_cast<const char*>(line_feed) - text_.data()) + 1;
    }
  }
}

// A value ends at i when what follows it, past blanks, is a closer, the end,
// a comment, a line break, or (after blanks) the start of what a missing
// comma left next to it: a quote, or in an array a number or container.
bool ThoroughParser::value_complete_at(std::size_t i, Slot slot) const {
  const BlankRun run = blank_run(i);
  if (run.end >= text_.size() || run.has_line_break) return true;
  const unsigned char c = byte_at(run.end);
  if (is_closer(c) || c == '{' || c == '[' || comment_at(run.end)) return true;
  if (c == ':') return slot == Slot::key;
  if (run.end == i) return false;
  if (quote_length_at(run.end) > 0) return true;
  // A bare key and its colon: the next member, its comma missing.
  if (slot == Slot::member_value) return bare_word_then_at(run.end, ":");
  return slot == Slot::element && (c == '{' || c == '[' || c == '-' || is_ascii_digit(c));
}

// "..." (three dots or more) or "…" standing alone for elided items.
std::size_t ThoroughParser::placeholder_end_from(std::size_t i) const {
  std::size_t dots = 0;
  std::size_t ellipses = 0;
  while (i < text_.size()) {
    if (byte_at(i) == '.') {
      ++dots;
      ++i;
    } else if (byte_at(i) == 0xE2 && code_point_at(i).code_point == 0x2026) {
      ++ellipses;
      i += 3;
    } else {
      break;
    }
  }
  if (dots < 3 && ellipses == 0) return std::string_view::npos;
  const BlankRun run = blank_run(i);
  if (run.end >= text_.size() || run.has_line_break || is_closer(byte_at(run.end)) || comment_at(run.end)) return i;
  return std::string_view::npos;
}

void ThoroughParser::parse_value(Slot slot) {
  if (interrupted_here()) return;
  skip_gap();
  if (at_end()) {
    out_.null_value();
    return;
  }
  const unsigned char c = byte_at(pos_);
  if (c == '{') return parse_object();
  if (c == '[') return object_in_brackets_at(pos_) ? parse_object(true, true) : parse_array();
  if (quote_length_at(pos_) > 0) return parse_quoted_string(slot);
  if (c == '-' || c == '+' || is_ascii_digit(c) ||
      (c == '.' && pos_ + 1 < text_.size() && is_ascii_digit(byte_at(pos_ + 1)))) {
    return parse_number(slot);
  }
  const std::size_t placeholder = placeholder_end(pos_);
  if (placeholder != std::string_view::npos) {
    pos_ = placeholder;
    out_.null_value();
    return;
  }
  if (is_closer(c) || c == ':') {
    out_.null_value();  // nothing stands here; the caller deals with the mark
    return;
  }
  parse_bare_word(slot);
}

void ThoroughParser::parse_document() {
  const std::size_t start = out_.root_mark();
  skip_gap();
  const std::size_t first = pos_;
  const char kind = at_end() ? '\0' : text_[pos_];
  parse_value(Slot::top);
  if (kind != '{' && kind != '[') return;
  JsonDocument::Index values = 1;
  while (!stopped_) {
    skip_gap();
    std::size_t next = pos_;
    if (next < text_.size() && text_[next] == ',') next = blank_run(next + 1).end;
    if (next >= text_.size() || !same_kind_value_follows(text_, first, next)) break;
    if (values == 1 && !out_.wrap_root_in_array(start)) return;
    ++values;
    out_.separator();
    pos_ = next;
    parse_value(Slot::element);
  }
  if (values > 1 && !stopped_) out_.close_wrapped_root(values);
}

void ThoroughParser::parse_members_without_braces() {
  skip_gap();
  parse_object(false);
}

bool ThoroughParser::parse_lone_scalar() {
  skip_gap();
  if (at_end()) return false;
  const unsigned char c = byte_at(pos_);
  if (quote_length_at(pos_) > 0) {
    parse_quoted_string(Slot::top);
  } else if (c == '-' || c == '+' || c == '.' || is_ascii_digit(c)) {
    parse_number(Slot::top);
    if (number_became_text_) return false;  // a number that runs into prose
  } else {
    std::size_t end = 0;
    std::string_view literal;
    if (!literal_word_at(pos_, end, literal)) return false;
    out_.literal(literal);
    pos_ = end;
  }
  skip_gap();
  return at_end();
}

bool ThoroughParser::open_container(char bracket, bool consume) {
  if (bracket == '[') {
    out_.open_array();
  } else {
    out_.open_object();
  }
  if (consume) ++pos_;
  open_kinds_.push_back(bracket);
  (bracket == '[' ? open_arrays_ : open_objects_) += 1;
  if (++depth_ >= kStopDepth) stopped_ = true;
  return !stopped_;
}

void ThoroughParser::close_container(char bracket, JsonDocument::Index elements) {
  if (bracket == ']') {
    out_.close_array(elements);
  } else {
    out_.close_object();
  }
  open_kinds_.pop_back();
  (bracket == ']' ? open_arrays_ : open_objects_) -= 1;
  --depth_;
}

void ThoroughParser::parse_array() {
  if (!open_container('[')) return;
  JsonDocument::Index elements = 0;
  for (;;) {
    skip_gap();
    if (at_end()) break;
    const unsigned char c = byte_at(pos_);
    if (c == ',' || c == ':') {  // doubled, leading and trailing commas; stray colons
      ++pos_;
      continue;
    }
    if (c == ']') {
      ++pos_;
      break;
    }
    if (c == '}') {
      // Written for "]" when the list goes on after it, or when no object
      // is open; otherwise an object around this array closes there and
      // the array was left open.
      const bool goes_on = wrong_closer_goes_on();
      if (open_objects_ == 0 || goes_on) ++pos_;
      // A stray closer in the outermost list, with more items after it:
      // closing there would drop them.
      if (open_kinds_.size() == 1 && goes_on) continue;
      break;
    }
    const std::size_t placeholder = placeholder_end(pos_);
    if (placeholder != std::string_view::npos) {
      pos_ = placeholder;
      continue;
    }
    if (elements > 0) out_.separator();
    const std::size_t before = pos_;
    parse_value(Slot::element);
    if (stopped_) return;
    ++elements;
    if (pos_ == before) ++pos_;  // never the case; keeps every loop finite
  }
  close_container(']', elements);
}

// A bracket whose first item is a quoted key and its colon opens an object
// written with the wrong bracket ([ "label": "cat" }).
bool ThoroughParser::object_in_brackets_at(std::size_t bracket) const {
  const std::size_t i = blank_run(bracket + 1).end;
  if (i >= text_.size()) return false;
  const std::size_t quote = quote_length_at(i);
  return quote > 0 && quoted_item_follows(i + quote, Slot::member_value);
}

void ThoroughParser::parse_object(bool braced, bool bracket_opened) {
  if (!open_container('{', braced)) return;
  if (bracket_opened) open_kinds_.back() = kObjectInBrackets;
  bool expecting_key = true;
  bool any_member = false;
  int merged_braces = 0;  // "{" met where a key should be: their members are ours
  for (;;) {
    skip_gap();
    if (at_end()) break;
    const unsigned char c = byte_at(pos_);
    if (c == ',') {
      ++pos_;
      expecting_key = true;
      continue;
    }
    if (c == ':') {
      ++pos_;
      continue;
    }
    if (c == '}') {
      ++pos_;
      if (merged_braces == 0) break;
      --merged_braces;
      continue;
    }
    if (c == ']') {
      // Written for "}" when the list goes on after it, when no array is
      // open or when the object was opened with "["; otherwise an array
      // around this object closes there and the object was left open.
      const bool goes_on = wrong_closer_goes_on();
      if (open_arrays_ == 0 || open_kinds_.back() == kObjectInBrackets || goes_on) ++pos_;
      // A stray closer in the outermost object, with more members after it
      // ("note": "[2"], "n": 1}): closing there would drop them.
      if (open_kinds_.size() == 1 && open_kinds_.back() == '{' && goes_on) continue;
      break;
    }
    if (c == '{' || c == '[') {
      // In an array: the next element began without this object's closing
      // brace.
      if (c == '{' ? parent_is_array() : !expecting_key && parent_is_array()) break;
      if (c == '{') {
        ++pos_;
        ++merged_braces;
        expecting_key = true;
      } else {
        drop_value(any_member);  // no key to file it under
        if (stopped_) return;
      }
      continue;
    }
    const std::size_t placeholder = placeholder_end(pos_);
    if (placeholder != std::string_view::npos) {
      pos_ = placeholder;
      continue;
    }
    if (any_member) out_.separator();
    const std::size_t before = pos_;
    parse_member();
    if (stopped_) return;
    any_member = true;
    expecting_key = false;
    if (pos_ == before) ++pos_;  // never the case; keeps every loop finite
  }
  close_container('}');
}

// At a closer of the other kind: a comma after it means the container
// around goes on, so the closer stood for this container's own.
bool ThoroughParser::wrong_closer_goes_on() const {
  const std::size_t next = blank_run(pos_ + 1).end;
  return next < text_.size() && byte_at(next) == ',';
}

void ThoroughParser::drop_value(bool after_member) {
  out_.mute();
  parse_value(Slot::element);
  out_.unmute();
  // Too deep to read: what is written must end in brackets nested beyond
  // the reader's limit, after a key the reader accepts, so that the reader
  // reports the depth.
  if (stopped_) out_.depth_stop(after_member, kStopDepth);
}

void ThoroughParser::parse_member() {
  out_.begin_key();
  if (quote_length_at(pos_) > 0) {
    parse_quoted_string(Slot::key);
  } else {
    parse_unquoted_string(Slot::key);
  }
  const BlankRun run = blank_run(pos_);
  pos_ = run.end;
  skip_gap();
  const bool colon = !at_end() && byte_at(pos_) == ':';
  if (colon) ++pos_;
  out_.name_separator();
  skip_gap();
  // A key alone: at a closer, at the end, or (without a colon) with the next
  // line holding what comes next.
  if (at_end() || is_closer(byte_at(pos_)) || (!colon && run.has_line_break)) {
    out_.null_value();
    return;
  }
  parse_value(Slot::member_value);
}

}  // namespace mendora
