// The repair parser's token rules: quoted strings, unquoted strings (bare
// words and every fallback) and numbers. The two string rules are the only
// writers of non-ASCII text, so ensure_ascii takes effect here alone.
#include "repair/parser.h"
#include "repair/unicode.h"
#include "repair/utf8.h"

namespace mendora {

namespace {

// Code points both string rules copy as they are, one byte each.
bool is_plain_ascii(char32_t c) { return c < 0x80 && c != '"' && c != '\\'; }

// Code points an unquoted string copies as they are without a second look.
bool is_plain_unquoted(char32_t c) {
  return is_plain_ascii(c) && c > ' ' && !RepairParser::is_terminator(c);
}

}  // namespace

void RepairParser::write_ascii_escape(char32_t c) {
  static const char kHex[] = "0123456789abcdef";
  auto write_unit = [this](char32_t unit) {
    const char escape[6] = {'\\', 'u', kHex[(unit >> 12) & 0xF], kHex[(unit >> 8) & 0xF],
                            kHex[(unit >> 4) & 0xF], kHex[unit & 0xF]};
    out_.append(escape, 6);
  };
  if (c < 0x10000) {
    write_unit(c);
  } else {
    const char32_t offset = c - 0x10000;
    write_unit(0xD800 + (offset >> 10));
    write_unit(0xDC00 + (offset & 0x3FF));
  }
}

void RepairParser::copy_ascii_run(std::size_t end) {
  const std::size_t old_size = out_.size();
  out_.resize(old_size + (end - pos_));
  char* dest = &out_[old_size];
  for (; pos_ < end; ++pos_) *dest++ = static_cast<char>(current());
}

void RepairParser::write_string_char(char32_t c) {
  if (c < 0x80) {
    write(static_cast<char>(c));
  } else if (ensure_ascii_) {
    write_ascii_escape(c);
  } else {
    append_utf8(out_, c);
  }
}

void RepairParser::parse_quoted_string() {
  const char32_t quote = current();
  write('"');
  ++pos_;
  while (!at_end()) {
    // Copy a run of ordinary ASCII in one step.
    std::size_t run_end = pos_;
    while (run_end < text_.size() && is_plain_ascii(text_[run_end]) && text_[run_end] != quote) ++run_end;
    if (run_end > pos_) {
      copy_ascii_run(run_end);
      if (at_end()) break;
    }
    const char32_t c = current();
    if (c == quote) {
      ++pos_;
      break;
    }
    if (c == '"') {
      write("\\\"");
    } else if (c == '\\') {
      // The pair is copied whatever follows; the strict reader judges it.
      write('\\');
      ++pos_;
      if (at_end()) break;
      append_utf8(out_, current());
    } else {
      write_string_char(c);
    }
    ++pos_;
  }
  write('"');
}

// Writes the whitespace from the position up to end as it is (UTF-8, never
// escaped) and moves past it.
void RepairParser::write_whitespace_run(std::size_t end) {
  for (; pos_ < end; ++pos_) append_utf8(out_, current());
}

void RepairParser::parse_unquoted_string() {
  while (!at_end()) {
    std::size_t run_end = pos_;
    while (run_end < text_.size() && is_plain_unquoted(text_[run_end])) ++run_end;
    if (run_end > pos_) {
      copy_ascii_run(run_end);
      if (at_end()) break;
    }
    const char32_t c = current();
    if (c == '"') {
      write("\\\"");
    } else if (is_terminator(c)) {
      break;
    } else if (c == '\\') {
      write("\\\\");
    } else if (is_whitespace(c)) {
      // Whitespace before a terminator is left for the caller to skip; any
      // other run belongs to the string. Every code point of one run sees the
      // same code point after it, so the run is decided once.
      std::size_t blank_end = pos_ + 1;
      while (blank_end < text_.size() && is_whitespace(text_[blank_end])) ++blank_end;
      if (blank_end < text_.size() && is_terminator(text_[blank_end])) break;
      write_whitespace_run(blank_end);
      continue;
    } else {
      write_string_char(c);
    }
    ++pos_;
  }
  write('"');
}

void RepairParser::parse_number() {
  const std::size_t start = pos_;
  const std::size_t output_mark = out_.size();
  auto write_digits = [this] {
    std::size_t written = 0;
    for (; !at_end() && is_ascii_digit(current()); ++pos_, ++written) write(static_cast<char>(current()));
    return written;
  };
  auto fall_back = [this, start, output_mark] {
    pos_ = start;
    out_.resize(output_mark);
    write('"');
    parse_unquoted_string();
  };

  if (current() == '-') {
    write('-');
    ++pos_;
  }
  const std::size_t integer_start = out_.size();
  if (!at_end() && current() == '0') {
    write('0');  // one zero only: leading zeros start the next value
    ++pos_;
  } else {
    write_digits();
  }
  const bool has_integer = out_.size() > integer_start;

  if (!at_end() && current() != 'e' && current() != 'E' && is_letter(current())) return fall_back();

  bool has_fraction = false;
  if (!at_end() && current() == '.') {
    has_fraction = true;
    write('.');
    ++pos_;
    if (write_digits() == 0) write('0');
  }

  bool has_exponent = false;
  if (!at_end() && (current() == 'e' || current() == 'E')) {
    // Look ahead: optional sign, at least one digit, and nothing glued on.
    std::size_t look = pos_ + 1;
    if (look < text_.size() && (text_[look] == '+' || text_[look] == '-')) ++look;
    if (look >= text_.size() || !is_ascii_digit(text_[look])) return fall_back();
    while (look < text_.size() && is_ascii_digit(text_[look])) ++look;
    if (look < text_.size()) {
      const char32_t after = text_[look];
      if (after == '-' || after == '_' || is_letter(after)) return fall_back();
    }
    has_exponent = true;
    write('e');
    ++pos_;
    if (current() == '+' || current() == '-') {
      write(static_cast<char>(current()));
      ++pos_;
    }
    write_digits();
  }

  if (!has_integer && !has_fraction && !has_exponent) return fall_back();  // a lone minus sign
}

}  // namespace mendora
