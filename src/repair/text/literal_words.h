// The bare words both repair parsers read as JSON literals, whatever the
// case of their ASCII letters: JSON's own, Python's and JavaScript's.
#pragma once

#include <string_view>

#include "repair/text/ascii.h"

namespace mendora {

enum class LiteralValue { none, null_value, true_value, false_value };

struct LiteralWord {
  std::string_view lower_word;
  LiteralValue value;
};

inline constexpr LiteralWord kLiteralWords[] = {
    {"true", LiteralValue::true_value}, {"false", LiteralValue::false_value}, {"null", LiteralValue::null_value},
    {"none", LiteralValue::null_value}, {"undefined", LiteralValue::null_value},
};

// The longest of the words, in bytes.
inline constexpr std::size_t kLongestLiteralWord = 9;

// What the word stands for, or LiteralValue::none.
inline LiteralValue literal_value_of(std::string_view word) {
  if (word.size() > kLongestLiteralWord) return LiteralValue::none;
  for (const LiteralWord& literal : kLiteralWords) {
    if (equals_ignoring_ascii_case(word, literal.lower_word)) return literal.value;
  }
  return LiteralValue::none;
}

// The JSON text of a literal (not none).
constexpr std::string_view literal_json_text(LiteralValue value) {
  return value == LiteralValue::true_value ? "true" : value == LiteralValue::false_value ? "false" : "null";
}

}  // namespace mendora
