// The strict JSON reader: one pass over the bytes with a moving pointer,
// recursion once per nesting level (bounded by kMaxJsonDepth), and errors
// recorded as a message and the byte they were found at. Line and column are
// worked out from that byte only when an error is reported.
#include "json_reader.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>
#include <utility>
#include <vector>

#include "byte_scan.h"
#include "float_text.h"

namespace mendora {

namespace {

// Every message the reader reports.
namespace read_message {
constexpr const char* kControlCharacter = "control character (\\u0000-\\u001F) found while parsing a string";
constexpr const char* kInvalidEscape = "invalid escape";
constexpr const char* kLoneLeadingSurrogate = "lone leading surrogate in hex escape";
constexpr const char* kUnexpectedEndOfHexEscape = "unexpected end of hex escape";
constexpr const char* kInvalidNumber = "invalid number";
constexpr const char* kNumberOutOfRange = "number out of range";
constexpr const char* kTrailingComma = "trailing comma";
constexpr const char* kEofString = "EOF while parsing a string";
constexpr const char* kTrailingCharacters = "trailing characters";
constexpr const char* kRecursionLimit = "recursion limit exceeded";
constexpr const char* kEofValue = "EOF while parsing a value";
constexpr const char* kEofList = "EOF while parsing a list";
constexpr const char* kEofObject = "EOF while parsing an object";
constexpr const char* kExpectedValue = "expected value";
constexpr const char* kExpectedListSeparator = "expected `,` or `]`";
constexpr const char* kExpectedObjectSeparator = "expected `,` or `}`";
constexpr const char* kExpectedColon = "expected `:`";
constexpr const char* kKeyMustBeString = "key must be a string";
constexpr const char* kExpectedIdent = "expected ident";
constexpr const char* kInvalidUtf8 = "invalid UTF-8";
}  // namespace read_message

using namespace read_message;

// Objects up to this size are sorted by insertion, without a buffer.
constexpr std::size_t kInsertionSortLimit = 16;
constexpr std::size_t kInitialStackCapacity = 64;

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

inline bool is_json_whitespace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

inline int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Length of the well-formed UTF-8 sequence at p (its first byte is not
// ASCII), or 0: no overlong forms, no surrogates, nothing above U+10FFFF.
inline int utf8_sequence_length(const unsigned char* p, const unsigned char* end) {
  const unsigned char b0 = p[0];
  const auto remaining = end - p;
  auto is_cont = [](unsigned char b) { return (b & 0xC0) == 0x80; };
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    return remaining >= 2 && is_cont(p[1]) ? 2 : 0;
  }
  if (b0 >= 0xE0 && b0 <= 0xEF) {
    if (remaining < 3 || !is_cont(p[1]) || !is_cont(p[2])) return 0;
    if (b0 == 0xE0 && p[1] < 0xA0) return 0;  // overlong
    if (b0 == 0xED && p[1] > 0x9F) return 0;  // surrogate
    return 3;
  }
  if (b0 >= 0xF0 && b0 <= 0xF4) {
    if (remaining < 4 || !is_cont(p[1]) || !is_cont(p[2]) || !is_cont(p[3])) return 0;
    if (b0 == 0xF0 && p[1] < 0x90) return 0;  // overlong
    if (b0 == 0xF4 && p[1] > 0x8F) return 0;  // above U+10FFFF
    return 4;
  }
  return 0;
}

inline void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    const char bytes[2] = {static_cast<char>(0xC0 | (cp >> 6)), static_cast<char>(0x80 | (cp & 0x3F))};
    out.append(bytes, 2);
  } else if (cp < 0x10000) {
    const char bytes[3] = {static_cast<char>(0xE0 | (cp >> 12)), static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
                           static_cast<char>(0x80 | (cp & 0x3F))};
    out.append(bytes, 3);
  } else {
    const char bytes[4] = {static_cast<char>(0xF0 | (cp >> 18)), static_cast<char>(0x80 | ((cp >> 12) & 0x3F)),
                           static_cast<char>(0x80 | ((cp >> 6) & 0x3F)), static_cast<char>(0x80 | (cp & 0x3F))};
    out.append(bytes, 4);
  }
}

class Reader {
 public:
  explicit Reader(std::string_view text)
      : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()) {
    // Room for a typical reply's open containers without regrowing.
    values_.reserve(kInitialStackCapacity);
    keys_.reserve(kInitialStackCapacity / 2);
  }

  bool read_document(JsonValue& out) {
    skip_whitespace();
    if (!parse_value(0)) return false;
    skip_whitespace();
    if (p_ != end_) return fail_at(p_, kTrailingCharacters);
    out = std::move(values_.back());
    return true;
  }

  JsonReadError error() const;

 private:
  // Each parse_* of a value pushes exactly one value on values_ on success.
  bool parse_value(int depth);
  bool parse_array(int depth);
  bool parse_object(int depth);
  bool parse_string(std::string& out);
  bool parse_escape(std::string& out);
  bool parse_unicode_escape(std::string& out);
  bool parse_hex4(std::uint32_t& unit);
  bool parse_number();
  bool parse_literal(const char* word, int length);
  JsonObject take_members(std::size_t key_base, std::size_t value_base);

  void skip_whitespace() {
    while (p_ != end_ && is_json_whitespace(*p_)) ++p_;
  }

  bool fail_at(const char* where, const char* message) {
    error_at_ = where;
    error_message_ = message;
    return false;
  }

  const char* const begin_;
  const char* p_;
  const char* const end_;
  const char* error_at_ = nullptr;
  const char* error_message_ = nullptr;

  // Scratch stacks shared by all nesting levels: the values (and keys) of
  // the open containers. A container's part is moved into a vector of exact
  // size when it closes, so no container grows element by element.
  std::vector<JsonValue> values_;
  std::vector<std::string> keys_;
  std::vector<std::size_t> order_;
};

JsonReadError Reader::error() const {
  JsonReadError e;
  e.message = error_message_;
  const char* line_start = begin_;
  std::size_t line = 1;
  for (const char* q = begin_; q < error_at_; ++q) {
    if (*q == '\n') {
      ++line;
      line_start = q + 1;
    }
  }
  e.line = line;
  // At the end of the text there is no byte to point at: the column is then
  // the length of the last line.
  const std::size_t offset = static_cast<std::size_t>(error_at_ - line_start);
  e.column = error_at_ == end_ ? offset : offset + 1;
  return e;
}

bool Reader::parse_value(int depth) {
  if (p_ == end_) return fail_at(p_, kEofValue);
  switch (*p_) {
    case '"': {
      ++p_;
      std::string s;
      if (!parse_string(s)) return false;
      values_.push_back(JsonValue::string(std::move(s)));
      return true;
    }
    case '[':
      return parse_array(depth + 1);
    case '{':
      return parse_object(depth + 1);
    case 't':
      if (!parse_literal("true", 4)) return false;
      values_.push_back(JsonValue::boolean(true));
      return true;
    case 'f':
      if (!parse_literal("false", 5)) return false;
      values_.push_back(JsonValue::boolean(false));
      return true;
    case 'n':
      if (!parse_literal("null", 4)) return false;
      values_.emplace_back();
      return true;
    case '-': case '0': case '1': case '2': case '3': case '4':
    case '5': case '6': case '7': case '8': case '9':
      return parse_number();
    default:
      return fail_at(p_, kExpectedValue);
  }
}

bool Reader::parse_literal(const char* word, int length) {
  for (int i = 0; i < length; ++i, ++p_) {
    if (p_ == end_) return fail_at(p_, kEofValue);
    if (*p_ != word[i]) return fail_at(p_, kExpectedIdent);
  }
  return true;
}

// `depth` counts this array; p_ is at its "[".
bool Reader::parse_array(int depth) {
  if (depth > kMaxJsonDepth) return fail_at(p_, kRecursionLimit);
  ++p_;
  const std::size_t base = values_.size();
  skip_whitespace();
  if (p_ == end_) return fail_at(p_, kEofList);
  if (*p_ != ']') {
    for (;;) {
      if (!parse_value(depth)) return false;
      skip_whitespace();
      if (p_ == end_) return fail_at(p_, kEofList);
      if (*p_ == ']') break;
      if (*p_ != ',') return fail_at(p_, kExpectedListSeparator);
      ++p_;
      skip_whitespace();
      if (p_ != end_ && *p_ == ']') return fail_at(p_, kTrailingComma);
    }
  }
  ++p_;
  const auto first = values_.begin() + static_cast<std::ptrdiff_t>(base);
  JsonArray elements(std::make_move_iterator(first), std::make_move_iterator(values_.end()));
  values_.erase(first, values_.end());
  values_.push_back(JsonValue::array(std::move(elements)));
  return true;
}

// `depth` counts this object; p_ is at its "{".
bool Reader::parse_object(int depth) {
  if (depth > kMaxJsonDepth) return fail_at(p_, kRecursionLimit);
  ++p_;
  const std::size_t key_base = keys_.size();
  const std::size_t value_base = values_.size();
  skip_whitespace();
  if (p_ == end_) return fail_at(p_, kEofObject);
  if (*p_ != '}') {
    for (;;) {
      if (*p_ != '"') return fail_at(p_, kKeyMustBeString);
      ++p_;
      keys_.emplace_back();
      if (!parse_string(keys_.back())) return false;
      skip_whitespace();
      if (p_ == end_) return fail_at(p_, kEofObject);
      if (*p_ != ':') return fail_at(p_, kExpectedColon);
      ++p_;
      skip_whitespace();
      if (!parse_value(depth)) return false;
      skip_whitespace();
      if (p_ == end_) return fail_at(p_, kEofObject);
      if (*p_ == '}') break;
      if (*p_ != ',') return fail_at(p_, kExpectedObjectSeparator);
      ++p_;
      skip_whitespace();
      if (p_ == end_) return fail_at(p_, kEofObject);
      if (*p_ == '}') return fail_at(p_, kTrailingComma);
    }
  }
  ++p_;
  JsonObject members = take_members(key_base, value_base);
  values_.push_back(JsonValue::object_from_sorted(std::move(members)));
  return true;
}

// Moves the keys and values above the bases off the scratch stacks into an
// object's member list: ascending by key, and of equal keys only the last.
JsonObject Reader::take_members(std::size_t key_base, std::size_t value_base) {
  std::string* const keys = keys_.data() + key_base;
  JsonValue* const values = values_.data() + value_base;
  const std::size_t count = keys_.size() - key_base;

  JsonObject members;
  members.reserve(count);
  // Keys usually arrive in order (texts this library wrote itself always
  // do): then nothing needs sorting.
  std::size_t ascending = 1;
  while (ascending < count && keys[ascending - 1] < keys[ascending]) ++ascending;
  if (ascending >= count) {
    for (std::size_t i = 0; i < count; ++i) members.push_back({std::move(keys[i]), std::move(values[i])});
  } else {
    // Sort positions, not members; a stable sort leaves the last of equal
    // keys last in its run.
    order_.resize(count);
    for (std::size_t i = 0; i < count; ++i) order_[i] = i;
    auto by_key = [keys](std::size_t a, std::size_t b) { return keys[a] < keys[b]; };
    if (count <= kInsertionSortLimit) {
      for (std::size_t i = ascending; i < count; ++i) {
        const std::size_t moving = order_[i];
        std::size_t j = i;
        for (; j > 0 && by_key(moving, order_[j - 1]); --j) order_[j] = order_[j - 1];
        order_[j] = moving;
      }
    } else {
      std::stable_sort(order_.begin(), order_.end(), by_key);
    }
    for (std::size_t k = 0; k < count; ++k) {
      const std::size_t i = order_[k];
      if (k + 1 < count && keys[i] == keys[order_[k + 1]]) continue;
      members.push_back({std::move(keys[i]), std::move(values[i])});
    }
  }
  keys_.erase(keys_.begin() + static_cast<std::ptrdiff_t>(key_base), keys_.end());
  values_.erase(values_.begin() + static_cast<std::ptrdiff_t>(value_base), values_.end());
  return members;
}

// p_ is just past the opening quote; on success just past the closing one.
// Plain bytes are copied in runs between escapes.
bool Reader::parse_string(std::string& out) {
  const char* run = p_;
  for (;;) {
    while (end_ - p_ >= 8) {
      const std::uint64_t w = byte_scan::load_word(p_);
      const std::uint64_t stops = byte_scan::json_string_stop_mask(w) | byte_scan::non_ascii_mask(w);
      if (stops != 0) {
        p_ += byte_scan::clear_prefix_length(stops);
        break;
      }
      p_ += 8;
    }
    while (p_ != end_) {
      const unsigned char c = static_cast<unsigned char>(*p_);
      if (c < 0x20 || c == '"' || c == '\\' || c >= 0x80) break;
      ++p_;
    }
    if (p_ == end_) return fail_at(p_, kEofString);

    const unsigned char c = static_cast<unsigned char>(*p_);
    if (c == '"') {
      out.append(run, static_cast<std::size_t>(p_ - run));
      ++p_;
      return true;
    }
    if (c == '\\') {
      out.append(run, static_cast<std::size_t>(p_ - run));
      ++p_;
      if (!parse_escape(out)) return false;
      run = p_;
    } else if (c < 0x20) {
      return fail_at(p_, kControlCharacter);
    } else {
      // The entry points pass valid UTF-8 only; checking again keeps a bad
      // byte out of the value whoever the caller is.
      const int length = utf8_sequence_length(reinterpret_cast<const unsigned char*>(p_),
                                              reinterpret_cast<const unsigned char*>(end_));
      if (length == 0) return fail_at(p_, kInvalidUtf8);
      p_ += length;
    }
  }
}

// p_ is just past the backslash.
bool Reader::parse_escape(std::string& out) {
  if (p_ == end_) return fail_at(p_, kEofString);
  char decoded;
  switch (*p_) {
    case '"': decoded = '"'; break;
    case '\\': decoded = '\\'; break;
    case '/': decoded = '/'; break;
    case 'b': decoded = '\b'; break;
    case 'f': decoded = '\f'; break;
    case 'n': decoded = '\n'; break;
    case 'r': decoded = '\r'; break;
    case 't': decoded = '\t'; break;
    case 'u': ++p_; return parse_unicode_escape(out);
    default: return fail_at(p_, kInvalidEscape);
  }
  out += decoded;
  ++p_;
  return true;
}

// p_ is at the first of four hex digits; leaves p_ past the last.
bool Reader::parse_hex4(std::uint32_t& unit) {
  unit = 0;
  for (int i = 0; i < 4; ++i, ++p_) {
    if (p_ == end_) return fail_at(p_, kEofString);
    const int d = hex_digit_value(*p_);
    if (d < 0) return fail_at(p_, kInvalidEscape);
    unit = unit * 16 + static_cast<std::uint32_t>(d);
  }
  return true;
}

// p_ is just past "\u". A code point above U+FFFF comes as a pair of
// escapes, high surrogate first; any other use of a surrogate is refused.
bool Reader::parse_unicode_escape(std::string& out) {
  std::uint32_t cp;
  if (!parse_hex4(cp)) return false;
  if (cp >= 0xDC00 && cp <= 0xDFFF) return fail_at(p_ - 1, kLoneLeadingSurrogate);
  if (cp >= 0xD800 && cp <= 0xDBFF) {
    for (const char expected : {'\\', 'u'}) {
      if (p_ == end_) return fail_at(p_, kEofString);
      if (*p_ != expected) return fail_at(p_, kUnexpectedEndOfHexEscape);
      ++p_;
    }
    std::uint32_t low;
    if (!parse_hex4(low)) return false;
    if (low < 0xDC00 || low > 0xDFFF) return fail_at(p_ - 1, kLoneLeadingSurrogate);
    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
  }
  append_utf8(out, cp);
  return true;
}

// p_ is at the minus sign or first digit. Plain integers are accumulated
// here; everything else goes to the correctly rounded float conversion.
bool Reader::parse_number() {
  constexpr std::uint64_t kMaxBeforeLastDigit = std::numeric_limits<std::uint64_t>::max() / 10;
  constexpr std::uint64_t kMaxLastDigit = std::numeric_limits<std::uint64_t>::max() % 10;

  const char* const start = p_;
  const bool negative = *p_ == '-';
  if (negative) ++p_;

  std::uint64_t magnitude = 0;
  bool too_large = false;
  if (p_ == end_ || !is_digit(*p_)) return fail_at(p_, kInvalidNumber);
  if (*p_ == '0') {
    ++p_;
    if (p_ != end_ && is_digit(*p_)) return fail_at(p_, kInvalidNumber);
  } else {
    for (; p_ != end_ && is_digit(*p_); ++p_) {
      const auto d = static_cast<std::uint64_t>(*p_ - '0');
      if (magnitude < kMaxBeforeLastDigit || (magnitude == kMaxBeforeLastDigit && d <= kMaxLastDigit)) {
        magnitude = magnitude * 10 + d;
      } else {
        too_large = true;
      }
    }
  }

  bool is_float = false;
  if (p_ != end_ && *p_ == '.') {
    is_float = true;
    ++p_;
    if (p_ == end_ || !is_digit(*p_)) return fail_at(p_, kInvalidNumber);
    while (p_ != end_ && is_digit(*p_)) ++p_;
  }
  if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
    is_float = true;
    ++p_;
    if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
    if (p_ == end_ || !is_digit(*p_)) return fail_at(p_, kInvalidNumber);
    while (p_ != end_ && is_digit(*p_)) ++p_;
  }

  if (!is_float && !too_large) {
    constexpr std::uint64_t kMinSignedMagnitude = std::uint64_t{1} << 63;
    if (!negative) {
      values_.push_back(JsonValue::number(JsonNumber::from_unsigned(magnitude)));
      return true;
    }
    if (magnitude != 0 && magnitude <= kMinSignedMagnitude) {
      // Negating in unsigned arithmetic reaches -2^63 without overflow.
      values_.push_back(JsonValue::number(JsonNumber::from_signed(static_cast<std::int64_t>(0 - magnitude))));
      return true;
    }
    // -0, and negative integers below the signed range, fall through.
  }

  double value;
  if (parse_json_float(start, p_, value) == FloatParse::Overflow) return fail_at(p_ - 1, kNumberOutOfRange);
  values_.push_back(JsonValue::number(JsonNumber::from_float(value)));
  return true;
}

}  // namespace

std::string JsonReadError::display() const {
  return message + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

Result<JsonValue, JsonReadError> read_json(std::string_view text) {
  Reader reader(text);
  JsonValue value;
  if (!reader.read_document(value)) return fail(reader.error());
  return value;
}

}  // namespace mendora
