// The thorough parser's unquoted tokens: literal words, unquoted strings
// (which run to the mark that ends a value where they stand, so that URLs,
// times and date-times stay whole) and numbers with their repairs.
#include <cstdint>

#include "repair/text/byte_scan.h"
#include "repair/text/literal_words.h"
#include "repair/numbers/float_text.h"
#include "repair/thorough/parser.h"

namespace mendora {

namespace {

// Bytes an unquoted string cannot copy without a look.
bool is_unquoted_stop(unsigned char b) {
  return b <= ' ' || b >= 0x80 || b == '"' || b == '\'' || b == '\\' || b == ',' || b == ':' || b == ']' ||
         b == '}';
}

std::uint64_t unquoted_stop_mask(std::uint64_t w) {
  using namespace byte_scan;
  return below_mask(w, ' ' + 1) | non_ascii_mask(w) | equal_mask(w, '"') | equal_mask(w, '\'') |
         equal_mask(w, '\\') | equal_mask(w, ',') | equal_mask(w, ':') | equal_mask(w, ']') | equal_mask(w, '}');
}

// Longest key a bare word is taken for when deciding whether a key follows.
constexpr std::size_t kLongestBareKey = 64;

}  // namespace

// A word of ASCII letters at i that is a literal; `end` is then just past
// it. Whether the value ends there is the caller's to judge.
bool ThoroughParser::literal_word_at(std::size_t i, std::size_t& end, std::string_view& literal) const {
  std::size_t j = i;
  while (j < text_.size() && j - i < 10 && is_ascii_letter(byte_at(j))) ++j;
  const LiteralValue value = literal_value_of(text_.substr(i, j - i));
  if (value == LiteralValue::none) return false;
  literal = literal_json_text(value);
  end = j;
  return true;
}

// A short word without blanks on the line, then one of `marks`: a bare key
// before its colon, or a bare element before its comma.
bool ThoroughParser::bare_word_then_at(std::size_t i, std::string_view marks) const {
  std::size_t j = i;
  while (j < text_.size() && j - i <= kLongestBareKey) {
    const unsigned char b = byte_at(j);
    if (b <= ' ' || b == ':' || b == ',' || b == '"' || b == '\'' || b == '{' || b == '}' || b == '[' || b == ']') {
      break;
    }
    ++j;
  }
  if (j == i || j - i > kLongestBareKey) return false;
  if (j < text_.size()) j += quote_length_at(j);  // a key that lost its opening quote
  const BlankRun run = blank_run(j);
  return !run.has_line_break && run.end < text_.size() && marks.find(text_[run.end]) != std::string_view::npos;
}

void ThoroughParser::parse_bare_word(Slot slot) {
  if (slot != Slot::key) {
    std::size_t end = 0;
    std::string_view literal;
    if (literal_word_at(pos_, end, literal) && value_complete_at(end, slot)) {
      out_.literal(literal);
      pos_ = end;
      return;
    }
  }
  parse_unquoted_string(slot);
}

// Blanks inside an unquoted string end it when a line break is among them or
// what follows them ends the value; otherwise they belong to it.
bool ThoroughParser::unquoted_ends_before_blanks(const BlankRun& run, Slot slot) const {
  if (run.has_line_break || run.end >= text_.size()) return true;
  const unsigned char c = byte_at(run.end);
  return is_closer(c) || comment_at(run.end) || (c == ':' && slot == Slot::key);
}

void ThoroughParser::parse_unquoted_string(Slot slot) {
  out_.open_string();
  bool quote_open = false;  // a quote inside the text that awaits its partner
  while (!at_end()) {
    if (interrupted_here()) {
      pos_ = text_.size();
      break;
    }
    const std::size_t run_end =
        byte_scan::find_stop(text_.data(), pos_, text_.size(), unquoted_stop_mask, is_unquoted_stop);
    out_.string_run(text_.data() + pos_, run_end - pos_, text_.size() - pos_);
    pos_ = run_end;
    if (at_end()) break;
    const unsigned char b = byte_at(pos_);
    if (is_closer(b)) break;
    if (b == ':') {
      if (slot == Slot::key) break;
      out_.string_char(':');  // http://..., 12:30, 2024-10-18T18:35:22Z
      ++pos_;
      continue;
    }
    const std::size_t quote = quote_length_at(pos_);
    if (quote > 0) {
      // A quote at the end of the word is a stray closing quote (Oslo"),
      // unless it closes one opened inside the word.
      if (!quote_open && unquoted_ends_before_blanks(blank_run(pos_ + quote), slot)) {
        pos_ += quote;
        continue;
      }
      quote_open = !quote_open;
      out_.string_char(code_point_at(pos_).code_point);
      pos_ += quote;
      continue;
    }
    if (b == '\\') {
      // \n, \r and \t before what follows a value are blanks that end it
      // (hello\n"b": 2), elsewhere text (C:\temp\new); in a key, a Markdown
      // escape before punctuation (first\_name) goes; any other backslash is
      // text.
      if (escaped_blank_at(pos_)) {
        const std::size_t next = blank_run(pos_).end;
        if (next >= text_.size() || is_closer(byte_at(next)) || quote_length_at(next) > 0 || comment_at(next)) break;
      }
      const bool markdown_escape =
          slot == Slot::key && pos_ + 1 < text_.size() && is_ascii_punctuation(byte_at(pos_ + 1));
      if (!markdown_escape) out_.string_char('\\');
      ++pos_;
      continue;
    }
    const Utf8CodePoint c = code_point_at(pos_);
    if (is_blank_or_invisible(c.code_point)) {
      const BlankRun run = blank_run(pos_);
      if (unquoted_ends_before_blanks(run, slot)) break;
      copy_blank_run_into_string(run.end);
      continue;
    }
    out_.string_char(c.code_point);
    pos_ += c.length;
  }
  out_.close_string();
}

// A number ends at i when a value may end there; in an object, a number
// followed on its line by more than a closer or comma is part of a text
// ("555 1234", "5 stars") rather than a value of its own.
bool ThoroughParser::number_ends_at(std::size_t i, Slot slot) const {
  if (i >= text_.size()) return true;
  // What may stand next to a value: a closer, or what a missing comma left
  // there (a quote, a bracket).
  auto ends_value = [this](std::size_t at) {
    const unsigned char c = byte_at(at);
    return is_closer(c) || c == '{' || c == '[' || quote_length_at(at) > 0 || comment_at(at);
  };
  if (ends_value(i)) return true;
  const BlankRun run = blank_run(i);
  if (run.end == i) return false;
  if (slot == Slot::element || run.end >= text_.size() || run.has_line_break) return true;
  // A bare key and its colon: the next member, its comma missing.
  return ends_value(run.end) || (slot == Slot::member_value && bare_word_then_at(run.end, ":"));
}

void ThoroughParser::parse_number(Slot slot) {
  number_became_text_ = false;
  const std::size_t start = pos_;
  std::size_t i = pos_;
  const bool negative = byte_at(i) == '-';
  if (byte_at(i) == '-' || byte_at(i) == '+') ++i;
  auto digits_from = [this](std::size_t j) {
    while (j < text_.size() && is_ascii_digit(byte_at(j))) ++j;
    return j;
  };
  const std::size_t integer_start = i;
  const std::size_t integer_end = digits_from(i);
  i = integer_end;
  std::size_t fraction_start = i;
  std::size_t fraction_end = i;
  if (i < text_.size() && byte_at(i) == '.') {
    fraction_start = i + 1;
    fraction_end = digits_from(fraction_start);
    i = fraction_end;
  }
  const bool has_digits = integer_end > integer_start || fraction_end > fraction_start;
  std::size_t exponent_sign = i;
  std::size_t exponent_start = i;
  std::size_t exponent_end = i;
  if (has_digits && i < text_.size() && (byte_at(i) | 0x20) == 'e') {
    exponent_sign = i + 1;
    exponent_start = exponent_sign;
    if (exponent_start < text_.size() && (byte_at(exponent_start) == '+' || byte_at(exponent_start) == '-')) {
      ++exponent_start;
    }
    exponent_end = digits_from(exponent_start);
    i = exponent_end;
  }
  const std::size_t end = i;
  const std::string_view token = text_.substr(start, end - start);

  if (!number_ends_at(end, slot) || (!has_digits && end - start > 1)) {
    // Glued to other text (2024-10-18, 12abc, 0x1F, -Infinity): a string.
    number_became_text_ = true;
    pos_ = start;
    parse_unquoted_string(slot);
    return;
  }
  pos_ = end;
  if (!has_digits) {
    out_.null_value();  // a sign alone, cut off before its digits
    return;
  }
  const std::size_t integer_digits = integer_end - integer_start;
  if (integer_digits > 1 && byte_at(integer_start) == '0') {
    // Leading zeros: an identifier such as a postcode, kept digit for digit.
    return number_as_text(token);
  }
  // Most numbers are written as JSON writes them, and are read where they
  // stand; the others are written out as JSON would.
  const bool has_dot = fraction_start != integer_end;
  const bool has_exponent = exponent_sign != fraction_end;
  const bool as_json_writes = byte_at(start) != '+' && integer_digits > 0 && (!has_dot || fraction_end > fraction_start) &&
                              (!has_exponent || (byte_at(fraction_end) == 'e' && exponent_end > exponent_start));
  std::string_view number = token;
  if (!as_json_writes) {
    number_text_.clear();
    if (negative) number_text_ += '-';
    if (integer_digits == 0) {
      number_text_ += '0';
    } else {
      number_text_.append(text_.substr(integer_start, integer_digits));
    }
    if (fraction_end > fraction_start) {
      number_text_ += '.';
      number_text_.append(text_.substr(fraction_start, fraction_end - fraction_start));
    }
    if (exponent_end > exponent_start) {
      number_text_ += 'e';
      if (exponent_start > exponent_sign) number_text_ += text_[exponent_sign];
      number_text_.append(text_.substr(exponent_start, exponent_end - exponent_start));
    }
    number = number_text_;
  }
  // A magnitude beyond the largest double keeps its text.
  if (exponent_end > exponent_start || integer_digits > 300) {
    double ignored = 0;
    if (parse_json_float(number.data(), number.data() + number.size(), ignored) == FloatParse::Overflow) {
      return number_as_text(token);
    }
  }
  out_.number(number);
}

void ThoroughParser::number_as_text(std::string_view token) {
  number_became_text_ = true;
  out_.open_string();
  out_.string_run(token);
  out_.close_string();
}

}  // namespace mendora
