// The repair parser's token rules: quoted strings, unquoted strings (bare
// words and every fallback) and numbers. The two string rules are the only
// producers of non-ASCII text, so ensure_ascii takes effect through them
// alone (in the text output's spelling of their characters).
//
// Both string rules copy runs of ordinary text in one step: a scan over
// several bytes at a time finds the next byte that needs a rule of its own,
// and everything before it is appended as it stands.
#include <cstdint>
#include <cstring>

#include "repair/text/byte_scan.h"
#include "repair/standard/parser.h"
#include "repair/text/unicode.h"
#include "repair/text/utf8.h"

namespace mendora {

namespace {

using byte_scan::equal_mask;

// Bytes an unquoted string cannot copy without a look: a double quote, a
// backslash, a terminator, a blank or control character, and every byte of a
// non-ASCII character (which may be whitespace or need escaping).
bool is_unquoted_stop(unsigned char b) {
  return b <= ' ' || b >= 0x80 || b == '"' || b == '\\' || RepairParserRules::is_terminator(b);
}

std::uint64_t unquoted_stop_mask(std::uint64_t w) {
  return byte_scan::below_mask(w, ' ' + 1) | byte_scan::non_ascii_mask(w) | equal_mask(w, '"') |
         equal_mask(w, '\\') | equal_mask(w, ',') | equal_mask(w, ':') | equal_mask(w, ']') | equal_mask(w, '}');
}

// Where a quoted string's run of text to copy as it stands ends: at the
// first double quote, backslash or closing quote, at the first non-ASCII
// byte when that is to be escaped, and at the first control character when
// stop_at_control.
template <bool stop_at_control>
std::size_t quoted_run_end(std::string_view text, std::size_t from, char quote, bool escape_non_ascii) {
  std::size_t i = from;
#ifdef MENDORA_BYTE_SCAN_BLOCKS
  // Sixteen bytes at a time where the instructions are there for it.
  const __m128i double_quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i closing = _mm_set1_epi8(quote);
  const int non_ascii_bits = escape_non_ascii ? 0xFFFF : 0;
  while (text.size() - i >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
    __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, double_quote), _mm_cmpeq_epi8(v, backslash)),
                                _mm_cmpeq_epi8(v, closing));
    if (stop_at_control) {
      // Unsigned v <= 0x1F: the minimum with 0x1F is v itself.
      const __m128i last_control = _mm_set1_epi8(0x1F);
      hits = _mm_or_si128(hits, _mm_cmpeq_epi8(_mm_min_epu8(v, last_control), v));
    }
    const int stops = _mm_movemask_epi8(hits) | (_mm_movemask_epi8(v) & non_ascii_bits);
    if (stops != 0) return i + byte_scan::first_flagged(static_cast<unsigned>(stops));
    i += 16;
  }
#endif
  auto word_mask = [quote, escape_non_ascii](std::uint64_t w) {
    return equal_mask(w, '"') | equal_mask(w, '\\') | equal_mask(w, static_cast<unsigned char>(quote)) |
           (escape_non_ascii ? byte_scan::non_ascii_mask(w) : 0) | (stop_at_control ? byte_scan::below_mask(w, 0x20) : 0);
  };
  auto is_stop = [quote, escape_non_ascii](unsigned char b) {
    return b == '"' || b == '\\' || b == static_cast<unsigned char>(quote) || (escape_non_ascii && b >= 0x80) ||
           (stop_at_control && b < 0x20);
  };
  return byte_scan::find_stop(text.data(), i, text.size(), word_mask, is_stop);
}

// Where an unquoted string's run of text to copy as it stands ends.
std::size_t unquoted_run_end(std::string_view text, std::size_t from) {
  std::size_t i = from;
#ifdef MENDORA_BYTE_SCAN_BLOCKS
  const __m128i after_blank = _mm_set1_epi8(' ' + 1);
  while (text.size() - i >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
    // A signed comparison: bytes from 0x80 up count as negative, so this
    // flags blanks, control characters and non-ASCII bytes together.
    __m128i hits = _mm_cmplt_epi8(v, after_blank);
    for (char c : {'"', '\\', ',', ':', ']', '}'}) hits = _mm_or_si128(hits, _mm_cmpeq_epi8(v, _mm_set1_epi8(c)));
    const int stops = _mm_movemask_epi8(hits);
    if (stops != 0) return i + byte_scan::first_flagged(static_cast<unsigned>(stops));
    i += 16;
  }
#endif
  return byte_scan::find_stop(text.data(), i, text.size(), unquoted_stop_mask, is_unquoted_stop);
}

}  // namespace

template <typename Output>
void RepairParser<Output>::parse_quoted_string() {
  const char quote = text_[pos_];
  out_.open_string();
  ++pos_;
  while (!at_end() && !interrupted_here()) {
    // Copied as it stands: ordinary ASCII, and non-ASCII text unless it is
    // to be escaped (its UTF-8 is then what it would be written as).
    const std::size_t run_end =
        quoted_run_end<Output::kStopsAtControl>(text_, pos_, quote, out_.escapes_non_ascii());
    if (run_end > pos_) {
      copy_run(run_end);
      if (at_end()) break;
    }
    const char c = text_[pos_];
    if (c == quote) {
      ++pos_;
      break;
    }
    if (c == '"') {
      out_.escaped_char('"');
      ++pos_;
    } else if (c == '\\') {
      // The pair is kept whatever follows; the strict reader judges it.
      ++pos_;
      if (at_end()) {
        out_.lone_backslash();
        break;
      }
      pos_ = out_.escape(text_, pos_);
    } else {
      const Utf8CodePoint cp = current();
      out_.string_char(cp.code_point);
      pos_ += cp.length;
    }
  }
  out_.close_string();
}

template <typename Output>
void RepairParser<Output>::parse_unquoted_string() {
  while (!at_end() && !interrupted_here()) {
    const std::size_t run_end = unquoted_run_end(text_, pos_);
    if (run_end > pos_) {
      copy_run(run_end);
      if (at_end()) break;
    }
    const unsigned char b = current_byte();
    if (b == '"' || b == '\\') {
      out_.escaped_char(static_cast<char>(b));
      ++pos_;
      continue;
    }
    if (is_terminator(b)) break;
    const Utf8CodePoint c = current();
    if (is_whitespace(c.code_point)) {
      // Whitespace before a terminator is left for the caller to skip; any
      // other run belongs to the string, copied as it stands (never escaped).
      // Every character of one run sees the same character after it, so the
      // run is decided once.
      const std::size_t blank_end = whitespace_end(pos_ + c.length);
      if (blank_end < text_.size() && is_terminator(byte_at(blank_end))) break;
      out_.copy_blank_run(text_.data() + pos_, blank_end - pos_, text_.size() - pos_);
      pos_ = blank_end;
      continue;
    }
    out_.string_char(c.code_point);
    pos_ += c.length;
  }
  out_.close_string();
}

// Where the number's text at the position is what the rule below would
// keep, unchanged, the output reads it in the same pass that finds its end.
// The read takes the longest number text there; the rule keeps the same one
// unless a letter follows an integer (a bare word), or a letter, '_' or '-'
// follows an exponent (the look-ahead's fall-back): any of those three after
// the text sends it to the rule. Everything else the rule changes or refuses
// (a lone minus, "1.", "1e", "01") the read refuses too. "E" is written "e",
// which reads the same.
template <typename Output>
bool RepairParser<Output>::read_number_in_place() {
  const char* const begin = text_.data() + pos_;
  const char* const at = out_.read_number_in_place(begin, text_.data() + text_.size());
  if (at == nullptr) return false;
  const auto after = static_cast<std::size_t>(at - text_.data());
  if (after < text_.size()) {
    const unsigned char b = byte_at(after);
    if (b == '-' || b == '_' || is_letter_at(after)) {
      out_.drop_number();
      return false;
    }
  }
  pos_ = after;
  return true;
}

template <typename Output>
void RepairParser<Output>::parse_number() {
  if constexpr (Output::kReadsNumbersInPlace) {
    if (read_number_in_place()) return;
  }
  const std::size_t start = pos_;
  const std::size_t output_mark = out_.open_number();
  auto write_digits = [this] {
    const std::size_t from = pos_;
    while (!at_end() && is_ascii_digit(current_byte())) ++pos_;
    out_.number_text(slice(from, pos_));
    return pos_ - from;
  };
  auto fall_back = [this, start, output_mark] {
    pos_ = start;
    out_.cancel_number(output_mark);
    out_.open_string();
    parse_unquoted_string();
  };

  // Characters kept as they stand go as slices of the text, so that the
  // document output can read most numbers where they are.
  auto keep_char = [this] {
    out_.number_text(slice(pos_, pos_ + 1));
    ++pos_;
  };
  if (current_byte() == '-') keep_char();
  bool has_integer;
  if (!at_end() && current_byte() == '0') {
    keep_char();  // one zero only: leading zeros start the next value
    has_integer = true;
  } else {
    has_integer = write_digits() > 0;
  }

  if (!at_end() && current_byte() != 'e' && current_byte() != 'E' && is_letter_at(pos_)) return fall_back();

  bool has_fraction = false;
  if (!at_end() && current_byte() == '.') {
    has_fraction = true;
    keep_char();
    if (write_digits() == 0) out_.number_char('0');
  }

  bool has_exponent = false;
  if (!at_end() && (current_byte() == 'e' || current_byte() == 'E')) {
    // Look ahead: optional sign, at least one digit, and nothing glued on.
    std::size_t look = pos_ + 1;
    if (look < text_.size() && (byte_at(look) == '+' || byte_at(look) == '-')) ++look;
    if (look >= text_.size() || !is_ascii_digit(byte_at(look))) return fall_back();
    while (look < text_.size() && is_ascii_digit(byte_at(look))) ++look;
    if (look < text_.size()) {
      const unsigned char after = byte_at(look);
      if (after == '-' || after == '_' || is_letter_at(look)) return fall_back();
    }
    has_exponent = true;
    if (current_byte() == 'e') {
      keep_char();
    } else {
      out_.number_char('e');
      ++pos_;
    }
    if (current_byte() == '+' || current_byte() == '-') keep_char();
    write_digits();
  }

  if (!has_integer && !has_fraction && !has_exponent) return fall_back();  // a lone minus sign
  out_.close_number();
}

#define MENDORA_TOKEN_RULES(Output)                                  \
  template void RepairParser<Output>::parse_quoted_string();         \
  template void RepairParser<Output>::parse_unquoted_string();       \
  template void RepairParser<Output>::parse_number();              \
  template bool RepairParser<Output>::read_number_in_place();
MENDORA_TOKEN_RULES(RepairTextOutput)
MENDORA_TOKEN_RULES(RepairDocumentOutput)
#undef MENDORA_TOKEN_RULES

}  // namespace mendora
