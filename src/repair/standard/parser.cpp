// The repair parser's structure rules: gaps between tokens, the value rule
// that dispatches on the first character, bare-word literals, arrays and
// objects with their comma repair.
#include "repair/standard/parser.h"

#include <algorithm>
#include <cstdint>

#include "repair/text/byte_scan.h"
#include "repair/text/literal_words.h"

namespace mendora {

namespace {

bool is_ascii_blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The end of the run of ASCII whitespace that starts at i. Inlined into its
// one caller, whose every call is one gap.
#if defined(__GNUC__)
__attribute__((always_inline))
#endif
inline std::size_t ascii_whitespace_end(std::string_view text, std::size_t i) {
  const char* data = text.data();
  const std::size_t end = text.size();
  // Indentation is mostly blanks: skip them eight at a time, and find the
  // end of a shorter run of them from the first byte that differs.
  while (end - i >= 8) {
    const std::uint64_t differs = byte_scan::load_word(data + i) ^ (byte_scan::kOnes * ' ');
    if (differs == 0) {
      i += 8;
      continue;
    }
    i += byte_scan::clear_prefix_length(differs);
    if (!is_ascii_blank(data[i])) return i;
    ++i;
  }
  while (i < end && is_ascii_blank(data[i])) ++i;
  return i;
}

}  // namespace

template <typename Output>
std::size_t RepairParser<Output>::whitespace_run_end(std::size_t i) const {
  // ASCII whitespace is a blank byte; the run stops at any other ASCII byte.
  for (;;) {
    i = ascii_whitespace_end(text_, i);
    if (i == text_.size() || byte_at(i) < 0x80) return i;
    const Utf8CodePoint c = code_point_at(i);
    if (!is_whitespace(c.code_point)) return i;
    i += c.length;
  }
}

template <typename Output>
void RepairParser<Output>::skip_gap_at_blank_or_slash() {
  skip_whitespace();
  if (pos_ + 1 < text_.size() && text_[pos_] == '/') {
    const char second = text_[pos_ + 1];
    if (second == '/') {
      const std::size_t from = pos_ + 2;
      const void* line_feed = std::memchr(text_.data() + from, '\n', text_.size() - from);
      pos_ = line_feed == nullptr ? text_.size()
                                  : static_cast<std::size_t>(static_cast<const char*>(line_feed) - text_.data()) + 1;
    } else if (second == '*') {
      const std::size_t close = text_.find("*/", pos_ + 2);
      pos_ = close == std::string_view::npos ? text_.size() : close + 2;
    } else {
      return;
    }
    skip_whitespace();
  }
}

template <typename Output>
void RepairParser<Output>::parse_value() {
  if (interrupted_here()) return;
  skip_gap();
  if (at_end()) {
    out_.null_value();
    return;
  }
  const unsigned char c = current_byte();
  if (c == '"' || c == '\'') {
    parse_quoted_string();
  } else if (c == '-' || is_ascii_digit(c)) {
    parse_number();
  } else if (c == '[') {
    parse_array();
  } else if (c == '{') {
    parse_object();
  } else if (is_letter_at(pos_)) {
    parse_literal();
  } else {
    out_.open_string();
    parse_unquoted_string();
  }
}

template <typename Output>
void RepairParser<Output>::parse_literal() {
  const std::size_t start = pos_;
  while (!at_end()) {
    const unsigned char b = current_byte();
    if (b < 0x80) {
      if (is_terminator(b) || is_whitespace(b)) break;
      ++pos_;
    } else {
      const Utf8CodePoint c = current();
      if (is_whitespace(c.code_point)) break;
      pos_ += c.length;
    }
  }
  const std::string_view token = text_.substr(start, pos_ - start);
  // Lowercasing ASCII alone is enough: the only code points above U+007F
  // whose full lowercase mapping holds an ASCII letter (U+0130 and U+212A)
  // cannot complete any of the literal words, and no byte of a non-ASCII
  // character equals an ASCII one.
  switch (literal_value_of(token)) {
    case LiteralValue::true_value: out_.bool_value(true); return;
    case LiteralValue::false_value: out_.bool_value(false); return;
    case LiteralValue::null_value: out_.null_value(); return;
    case LiteralValue::none: break;
  }
  pos_ = start;
  out_.open_string();
  parse_unquoted_string();
}

// Steps over the bracket (the caller has opened its container) and enters
// one more nesting level; false when that level is the one at which the
// repair stops, which the document output cannot build.
template <typename Output>
bool RepairParser<Output>::open_nested() {
  ++pos_;
  if (++depth_ >= kStopDepth) {
    stopped_ = true;
    out_.give_up();
  }
  return !stopped_;
}

template <typename Output>
void RepairParser<Output>::parse_array() {
  const auto array = out_.open_array();
  if (!open_nested()) return;
  JsonDocument::Index elements = 0;
  bool had_element = false;
  for (;;) {
    if (interrupted_here()) return;
    const std::size_t cycle_start = pos_;
    skip_gap();
    if (at_end()) break;
    const unsigned char c = current_byte();
    if (c == ',') {
      ++pos_;
      skip_whitespace();
      // Leading, doubled and trailing commas are dropped.
      if (!at_end() && current_byte() != ']' && had_element) {
        out_.element_separator();
        had_element = false;
      }
      continue;
    }
    if (c == ']') {
      ++pos_;
      break;
    }
    if (had_element) out_.element_separator();
    parse_value();
    if (stopped_) return;
    ++elements;
    had_element = true;
    // A cycle that consumed nothing (a terminator no rule takes) skips one
    // character so that the loop always ends.
    if (pos_ == cycle_start && !at_end()) advance();
  }
  // A comma written before a comment or the end has no element after it.
  out_.close_array(array, elements, elements > 0 && !had_element);
  --depth_;
}

template <typename Output>
void RepairParser<Output>::parse_object() {
  const auto object = out_.open_object();
  if (!open_nested()) return;
  bool after_value = false;  // otherwise expecting a key
  bool comma_open = false;    // a comma written with no member after it yet
  for (;;) {
    if (interrupted_here()) return;
    const std::size_t cycle_start = pos_;
    skip_gap();
    // A member that follows a value without a comma.
    if (after_value && !at_end() && can_begin_key_at(pos_)) {
      out_.member_separator();
      after_value = false;
    }
    if (at_end()) break;
    const unsigned char c = current_byte();
    if (c == ',') {
      ++pos_;
      skip_whitespace();
      // A comma before "}" or the end is dropped and changes nothing.
      if (!at_end() && current_byte() != '}') {
        if (after_value) {
          out_.member_separator();
          comma_open = true;
        }
        after_value = false;
      }
      continue;
    }
    if (c == '}') {
      ++pos_;
      break;
    }
    comma_open = false;
    if (after_value) {
      // Something that cannot be a key where the next key should be.
      out_.member_separator();
      out_.begin_key();
      out_.open_string();
      constexpr std::string_view kUnknownKey = "unknown";
      out_.copy_run(kUnknownKey.data(), kUnknownKey.size(), kUnknownKey.size());
      out_.close_string();
      out_.name_separator();
    } else {
      out_.begin_key();
      if (c == '"' || c == '\'') {
        parse_quoted_string();
      } else {
        out_.open_string();
        parse_unquoted_string();
      }
      skip_whitespace();
      if (!at_end() && current_byte() == ':') ++pos_;
      out_.name_separator();
    }
    parse_value();
    if (stopped_) return;
    after_value = true;
    if (pos_ == cycle_start && !at_end()) advance();
  }
  out_.close_object(object, comma_open);
  --depth_;
}

template class RepairParser<RepairTextOutput>;
template class RepairParser<RepairDocumentOutput>;

RepairedText repair_to_buffer(std::string_view text, bool ensure_ascii) {
  RepairedText out;
  RepairTextOutput output(out, text.size(), ensure_ascii);
  RepairParser<RepairTextOutput> parser(text, output);
  parser.parse_value();
  output.finish();
  return out;
}

DocumentBuild repair_to_document(std::string_view text, JsonDocument& document, const InterruptPoll& poll,
                                 KeyOrderCache* key_orders) {
  if (text.size() > RepairDocumentOutput::kMaxDirectTextBytes) return DocumentBuild::GaveUp;
  RepairDocumentOutput output(document, text.size(), key_orders);
  RepairParser<RepairDocumentOutput> parser(text, output, poll);
  parser.parse_value();
  if (parser.interrupted()) return DocumentBuild::Interrupted;
  if (output.gave_up()) return DocumentBuild::GaveUp;
  output.finish();
  return DocumentBuild::Built;
}

}  // namespace mendora
