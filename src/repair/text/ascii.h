// ASCII tests shared by the strict reader, the repair parser, the float
// reader and the schema's literal readers. A byte above 0x7F is never an
// ASCII digit or letter, so these are safe on any UTF-8 byte.
#pragma once

#include <string>
#include <string_view>

namespace mendora {

// For bytes (signed or not) and decoded code points alike, compared in the
// argument's own type: the readers' number loops need no widening per digit.
template <typename Char>
constexpr bool is_ascii_digit(Char c) {
  return c >= Char('0') && c <= Char('9');
}

// The value of a hex digit, or -1 for any other byte.
constexpr int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

constexpr bool is_ascii_hex_digit(char c) { return hex_digit_value(c) >= 0; }

// The code unit that four hex digits at `at` spell (a \u escape's), or -1
// where fewer than four stand there.
inline long hex4_at(std::string_view text, std::size_t at) {
  if (at > text.size() || text.size() - at < 4) return -1;
  long unit = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    const int d = hex_digit_value(text[at + i]);
    if (d < 0) return -1;
    unit = unit * 16 + d;
  }
  return unit;
}

constexpr char to_ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether text equals a word written in lower case, ASCII letters compared
// without regard to case.
inline bool equals_ignoring_ascii_case(std::string_view text, std::string_view lower_word) {
  if (text.size() != lower_word.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (to_ascii_lower(text[i]) != lower_word[i]) return false;
  }
  return true;
}

// Whether two texts are the same, ASCII letters compared without regard to
// case.
inline bool same_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (to_ascii_lower(a[i]) != to_ascii_lower(b[i])) return false;
  }
  return true;
}

// The text with its ASCII letters in lower case and every other byte kept.
inline std::string ascii_lowercase(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) c = to_ascii_lower(c);
  return lowered;
}

}  // namespace mendora
