// The repair parser's token rules: quoted strings, unquoted strings (bare
// words and every fallback) and numbers. The two string rules are the only
// writers of non-ASCII text, so ensure_ascii takes effect here alone.
//
// Both string rules copy runs of ordinary text in one step: a scan over
// several bytes at a time finds the next byte that needs a rule of its own,
// and everything before it is appended as it stands.
#include <cstdint>
#include <cstring>

#include "repair/byte_scan.h"
#include "repair/parser.h"
#include "repair/unicode.h"
#include "repair/utf8.h"

namespace mendora {

namespace {

using byte_scan::equal_mask;

// Bytes an unquoted string cannot copy without a look: a double quote, a
// backslash, a terminator, a blank or control character, and every byte of a
// non-ASCII character (which may be whitespace or need escaping).
bool is_unquoted_stop(unsigned char b) {
  return b <= ' ' || b >= 0x80 || b == '"' || b == '\\' || RepairParser::is_terminator(b);
}

std::uint64_t unquoted_stop_mask(std::uint64_t w) {
  return byte_scan::below_mask(w, ' ' + 1) | byte_scan::non_ascii_mask(w) | equal_mask(w, '"') |
         equal_mask(w, '\\') | equal_mask(w, ',') | equal_mask(w, ':') | equal_mask(w, ']') | equal_mask(w, '}');
}

// Where a quoted string's run of text to copy as it stands ends: at the
// first double quote, backslash or closing quote, and at the first non-ASCII
// byte when that is to be escaped.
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
    const __m128i hits =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, double_quote), _mm_cmpeq_epi8(v, backslash)),
                     _mm_cmpeq_epi8(v, closing));
    const int stops = _mm_movemask_epi8(hits) | (_mm_movemask_epi8(v) & non_ascii_bits);
    if (stops != 0) return i + byte_scan::first_flagged(static_cast<unsigned>(stops));
    i += 16;
  }
#endif
  auto word_mask = [quote, escape_non_ascii](std::uint64_t w) {
    return equal_mask(w, '"') | equal_mask(w, '\\') | equal_mask(w, static_cast<unsigned char>(quote)) |
           (escape_non_ascii ? byte_scan::non_ascii_mask(w) : 0);
  };
  auto is_stop = [quote, escape_non_ascii](unsigned char b) {
    return b == '"' || b == '\\' || b == static_cast<unsigned char>(quote) || (escape_non_ascii && b >= 0x80);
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

void RepairParser::write_ascii_escape(char32_t c) {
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

// Appends the text from the position up to end as it stands and moves there.
void RepairParser::copy_run(std::size_t end) {
  const std::size_t n = end - pos_;
  constexpr std::size_t kShort = 16;
  if (n <= kShort && text_.size() - pos_ >= kShort) {
    // Most runs are short: copy a fixed block, which needs no call, and keep
    // only its first n bytes.
    reserve_output(kShort);
    std::memcpy(cursor_, text_.data() + pos_, kShort);
    cursor_ += n;
  } else {
    write(slice(pos_, end));
  }
  pos_ = end;
}

void RepairParser::write_string_char(char32_t c) {
  if (c < 0x80) {
    write(static_cast<char>(c));
  } else if (ensure_ascii_) {
    write_ascii_escape(c);
  } else {
    Sink sink{*this};
    append_utf8(sink, c);
  }
}

void RepairParser::parse_quoted_string() {
  const char quote = text_[pos_];
  write('"');
  ++pos_;
  while (!at_end() && !interrupted_here()) {
    // Copied as it stands: ordinary ASCII, and non-ASCII text unless it is
    // to be escaped (its UTF-8 is then what it would be written as).
    const std::size_t run_end = quoted_run_end(text_, pos_, quote, ensure_ascii_);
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
      write("\\\"");
      ++pos_;
    } else if (c == '\\') {
      // The pair is copied whatever follows; the strict reader judges it.
      write('\\');
      ++pos_;
      if (at_end()) break;
      const std::size_t next = pos_;
      advance();
      write(slice(next, pos_));
    } else {
      const Utf8CodePoint cp = current();
      write_string_char(cp.code_point);
      pos_ += cp.length;
    }
  }
  write('"');
}

void RepairParser::parse_unquoted_string() {
  while (!at_end() && !interrupted_here()) {
    const std::size_t run_end = unquoted_run_end(text_, pos_);
    if (run_end > pos_) {
      copy_run(run_end);
      if (at_end()) break;
    }
    const unsigned char b = current_byte();
    if (b == '"') {
      write("\\\"");
      ++pos_;
      continue;
    }
    if (is_terminator(b)) break;
    if (b == '\\') {
      write("\\\\");
      ++pos_;
      continue;
    }
    const Utf8CodePoint c = current();
    if (is_whitespace(c.code_point)) {
      // Whitespace before a terminator is left for the caller to skip; any
      // other run belongs to the string, copied as it stands (never escaped).
      // Every character of one run sees the same character after it, so the
      // run is decided once.
      const std::size_t blank_end = whitespace_end(pos_ + c.length);
      if (blank_end < text_.size() && is_terminator(byte_at(blank_end))) break;
      copy_run(blank_end);
      continue;
    }
    write_string_char(c.code_point);
    pos_ += c.length;
  }
  write('"');
}

void RepairParser::parse_number() {
  const std::size_t start = pos_;
  const std::size_t output_mark = written();
  auto write_digits = [this] {
    const std::size_t from = pos_;
    while (!at_end() && is_ascii_digit(current_byte())) ++pos_;
    write(slice(from, pos_));
    return pos_ - from;
  };
  auto fall_back = [this, start, output_mark] {
    pos_ = start;
    cut_output(output_mark);
    write('"');
    parse_unquoted_string();
  };

  if (current_byte() == '-') {
    write('-');
    ++pos_;
  }
  const std::size_t integer_start = written();
  if (!at_end() && current_byte() == '0') {
    write('0');  // one zero only: leading zeros start the next value
    ++pos_;
  } else {
    write_digits();
  }
  const bool has_integer = written() > integer_start;

  if (!at_end() && current_byte() != 'e' && current_byte() != 'E' && is_letter_at(pos_)) return fall_back();

  bool has_fraction = false;
  if (!at_end() && current_byte() == '.') {
    has_fraction = true;
    write('.');
    ++pos_;
    if (write_digits() == 0) write('0');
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
    write('e');
    ++pos_;
    if (current_byte() == '+' || current_byte() == '-') {
      write(static_cast<char>(current_byte()));
      ++pos_;
    }
    write_digits();
  }

  if (!has_integer && !has_fraction && !has_exponent) return fall_back();  // a lone minus sign
}

}  // namespace mendora
