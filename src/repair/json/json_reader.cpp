// The strict JSON reader: one pass over the bytes with a moving pointer,
// recursion once per nesting level (bounded by kMaxJsonDepth), the values
// appended to a flat JsonDocument, and errors recorded as a message and the
// byte they were found at. Line and column are worked out from that byte
// only when an error is reported.
#include "repair/json/json_reader.h"

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <cstdint>
#include <iterator>
#include <limits>
#include <utility>
#include <vector>

#include "repair/text/ascii.h"
#include "repair/text/byte_scan.h"
#include "repair/json/json_document_builder.h"
#include "repair/json/json_number_reading.h"
#include "repair/text/utf8.h"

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
constexpr const char* kDocumentTooLarge = "document too large";
constexpr const char* kInterrupted = "interrupted";
}  // namespace read_message

using namespace read_message;

constexpr std::size_t kTextBytesPerNodeEstimate = 8;

inline bool is_json_whitespace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

}  // namespace

// Reads one document into a JsonDocument through a JsonDocumentBuilder: one
// node per value, appended in document order, strings decoded into the
// document's shared buffer.
class JsonDocumentReader {
 public:
  using Index = JsonDocument::Index;

  // Decoded strings are never longer than their text, so the buffer is sized
  // once and written through the builder's cursor with no room checks. Real
  // documents take 13 to 30 bytes of text per value: one node per 8 bytes
  // rarely needs to grow and keeps mid-sized documents below the size that
  // gets a mapping of its own.
  JsonDocumentReader(std::string_view text, Utf8Check utf8, const InterruptPoll& poll, JsonDocument& document,
                     KeyOrderCache* key_orders)
      : begin_(text.data()),
        p_(text.data()),
        end_(text.data() + text.size()),
        stop_at_non_ascii_(utf8 == Utf8Check::Check ? byte_scan::kHighBits : 0),
        stop_block_at_non_ascii_(utf8 == Utf8Check::Check ? 0xFFFFu : 0u),
        checkpoint_(poll),
        builder_(document, text.size(), text.size() / kTextBytesPerNodeEstimate + 16, key_orders) {}

  bool read_document() {
    const bool ok = read_whole_text();
    builder_.finish();
    return ok;
  }

  JsonReadError error() const;
  bool interrupted() const { return checkpoint_.stopped(); }

 private:
  static constexpr std::size_t kShortRunBytes = JsonDocumentBuilder::kShortRunBytes;

  std::size_t strings_size() const { return builder_.strings_size(); }
  // Copies a run of string bytes to the cursor. Runs of up to kShortRunBytes
  // (most keys and values) are copied as one fixed block when the text has
  // that many bytes left, which the compiler turns into two moves.
  void put_string_bytes(const char* run, std::size_t n) {
    char*& cursor = builder_.string_cursor();
    if (n <= kShortRunBytes && static_cast<std::size_t>(end_ - run) >= kShortRunBytes) {
      std::memcpy(cursor, run, kShortRunBytes);
    } else {
      std::memcpy(cursor, run, n);
    }
    cursor += n;
  }
  // What append_utf8 writes to.
  struct StringSink {
    char*& cursor;
    void push_back(char c) { *cursor++ = c; }
    void append(const char* bytes, std::size_t n) {
      std::memcpy(cursor, bytes, n);
      cursor += n;
    }
  };

  bool read_whole_text() {
    if (static_cast<std::size_t>(end_ - begin_) > kMaxDocumentBytes) return fail_at(begin_, kDocumentTooLarge);
    skip_whitespace();
    if (!parse_value(0)) return false;
    skip_whitespace();
    if (p_ != end_) return fail_at(p_, kTrailingCharacters);
    return true;
  }

  // Each parse_* of a value appends exactly that value's nodes on success.
  bool parse_value(int depth);
  bool parse_array(int depth);
  bool parse_object(int depth);
  bool parse_string();
  bool parse_escape();
  bool parse_unicode_escape();
  bool parse_hex4(std::uint32_t& unit);
  bool parse_number();
  bool parse_literal(const char* word, int length);
  const char* skip_plain_string_bytes(const char* p) const;

  Index node_count() const { return builder_.node_count(); }

  // Indented text has long runs of blanks after each line break: those go
  // eight at a time.
  void skip_whitespace() {
    while (p_ != end_ && is_json_whitespace(*p_)) {
      ++p_;
      while (end_ - p_ >= 8 && byte_scan::load_word(p_) == byte_scan::kOnes * ' ') p_ += 8;
    }
  }

  bool fail_at(const char* where, const char* message) {
    error_at_ = where;
    error_message_ = message;
    return false;
  }

  // Asked between two values and between two pieces of a string: stopping
  // there leaves the document merely incomplete, and it is dropped.
  bool interrupted_at(const char* p) {
    if (!checkpoint_.stop_at(static_cast<std::size_t>(p - begin_))) return false;
    fail_at(p, kInterrupted);
    return true;
  }

  const char* const begin_;
  const char* p_;
  const char* const end_;
  const char* error_at_ = nullptr;
  const char* error_message_ = nullptr;
  // All high bits when string contents are checked for UTF-8 (the string
  // scan then stops at every non-ASCII byte), else zero; per word and per
  // block of 16 bytes.
  const std::uint64_t stop_at_non_ascii_;
  const unsigned stop_block_at_non_ascii_;
  InterruptCheckpoint checkpoint_;
  JsonDocumentBuilder builder_;
};

JsonReadError JsonDocumentReader::error() const {
  JsonReadError e;
  e.message = error_message_;
  e.interrupted = checkpoint_.stopped();
  if (e.interrupted) return e;  // no position to report: skip the count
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

bool JsonDocumentReader::parse_value(int depth) {
  if (p_ == end_) return fail_at(p_, kEofValue);
  switch (*p_) {
    case '"':
      ++p_;
      return parse_string();
    case '[':
      return parse_array(depth + 1);
    case '{':
      return parse_object(depth + 1);
    case 't':
      if (!parse_literal("true", 4)) return false;
      builder_.push_scalar(JsonKind::Bool, 1);
      return true;
    case 'f':
      if (!parse_literal("false", 5)) return false;
      builder_.push_scalar(JsonKind::Bool, 0);
      return true;
    case 'n':
      if (!parse_literal("null", 4)) return false;
      builder_.push_scalar(JsonKind::Null);
      return true;
    case '-': case '0': case '1': case '2': case '3': case '4':
    case '5': case '6': case '7': case '8': case '9':
      return parse_number();
    default:
      return fail_at(p_, kExpectedValue);
  }
}

bool JsonDocumentReader::parse_literal(const char* word, int length) {
  for (int i = 0; i < length; ++i, ++p_) {
    if (p_ == end_) return fail_at(p_, kEofValue);
    if (*p_ != word[i]) return fail_at(p_, kExpectedIdent);
  }
  return true;
}

// `depth` counts this array; p_ is at its "[".
bool JsonDocumentReader::parse_array(int depth) {
  if (depth > kMaxJsonDepth) return fail_at(p_, kRecursionLimit);
  ++p_;
  const Index self = builder_.open_array();
  Index count = 0;
  skip_whitespace();
  if (p_ == end_) return fail_at(p_, kEofList);
  if (*p_ != ']') {
    for (;;) {
      if (interrupted_at(p_) || !parse_value(depth)) return false;
      ++count;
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
  builder_.close_array(self, count);
  return true;
}

// `depth` counts this object; p_ is at its "{".
bool JsonDocumentReader::parse_object(int depth) {
  if (depth > kMaxJsonDepth) return fail_at(p_, kRecursionLimit);
  ++p_;
  const JsonDocumentBuilder::OpenObject self = builder_.open_object();
  skip_whitespace();
  if (p_ == end_) return fail_at(p_, kEofObject);
  if (*p_ != '}') {
    for (;;) {
      if (interrupted_at(p_)) return false;
      if (*p_ != '"') return fail_at(p_, kKeyMustBeString);
      ++p_;
      builder_.add_key();
      if (!parse_string()) return false;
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
  builder_.close_object(self);
  return true;
}

// The first byte from p on that a string cannot take as it is (see
// byte_scan), or end_.
inline const char* JsonDocumentReader::skip_plain_string_bytes(const char* p) const {
#ifdef MENDORA_BYTE_SCAN_BLOCKS
  while (end_ - p >= byte_scan::kBlockBytes) {
    const unsigned stops = byte_scan::block_json_string_stops(p, stop_block_at_non_ascii_);
    if (stops != 0) return p + byte_scan::first_flagged(stops);
    p += byte_scan::kBlockBytes;
  }
#endif
  while (end_ - p >= 8) {
    const std::uint64_t w = byte_scan::load_word(p);
    const std::uint64_t stops = byte_scan::json_string_stop_mask(w) | (w & stop_at_non_ascii_);
    if (stops != 0) {
      p += byte_scan::clear_prefix_length(stops);
      break;
    }
    p += 8;
  }
  for (; p != end_; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c < 0x20 || c == '"' || c == '\\' || (c >= 0x80 && stop_at_non_ascii_ != 0)) break;
  }
  return p;
}

// p_ is just past the opening quote; on success just past the closing one,
// with a string node appended. Plain bytes are copied in runs between
// escapes.
bool JsonDocumentReader::parse_string() {
  const std::size_t offset = strings_size();
  const char* p = p_;
  const char* run = p;
  for (;;) {
    p = skip_plain_string_bytes(p);
    if (p == end_) return fail_at(p, kEofString);

    const unsigned char c = static_cast<unsigned char>(*p);
    if (c == '"') {
      put_string_bytes(run, static_cast<std::size_t>(p - run));
      p_ = p + 1;
      builder_.push_string(offset);
      return true;
    }
    if (c == '\\') {
      put_string_bytes(run, static_cast<std::size_t>(p - run));
      p_ = p + 1;
      if (interrupted_at(p_) || !parse_escape()) return false;
      p = run = p_;
    } else if (c < 0x20) {
      return fail_at(p, kControlCharacter);
    } else {
      // The entry points pass valid UTF-8 only; checking again keeps a bad
      // byte out of the value whoever the caller is. Non-ASCII text comes in
      // runs (words of a language), checked here in one go.
      do {
        const auto* u = reinterpret_cast<const unsigned char*>(p);
        // Most such text is three-byte sequences (CJK, punctuation) whose
        // lead byte allows no overlong form or surrogate.
        if (u[0] >= 0xE1 && u[0] <= 0xEC && end_ - p >= 3 && (u[1] & 0xC0) == 0x80 && (u[2] & 0xC0) == 0x80) {
          p += 3;
          continue;
        }
        const std::size_t length = utf8_sequence_length(u, static_cast<std::size_t>(end_ - p));
        if (length == 0) return fail_at(p, kInvalidUtf8);
        p += length;
      } while (p != end_ && static_cast<unsigned char>(*p) >= 0x80);
    }
  }
}

// p_ is just past the backslash.
bool JsonDocumentReader::parse_escape() {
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
    case 'u': ++p_; return parse_unicode_escape();
    default: return fail_at(p_, kInvalidEscape);
  }
  *builder_.string_cursor()++ = decoded;
  ++p_;
  return true;
}

// p_ is at the first of four hex digits; leaves p_ past the last.
bool JsonDocumentReader::parse_hex4(std::uint32_t& unit) {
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
bool JsonDocumentReader::parse_unicode_escape() {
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
  StringSink sink{builder_.string_cursor()};
  append_utf8(sink, cp);
  return true;
}

// p_ is at the minus sign or first digit.
bool JsonDocumentReader::parse_number() {
  const NumberRead number = read_json_number(p_, end_, builder_);
  if (number.status == NumberReadStatus::Read) {
    p_ = number.at;
    return true;
  }
  return fail_at(number.at, number.status == NumberReadStatus::Invalid ? kInvalidNumber : kNumberOutOfRange);
}

std::string JsonReadError::display() const {
  return message + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

Result<JsonDocument, JsonReadError> read_json_document(std::string_view text, Utf8Check utf8,
                                                       const InterruptPoll& poll, KeyOrderCache* key_orders) {
  JsonDocument document;
  JsonDocumentReader reader(text, utf8, poll, document, key_orders);
  if (!reader.read_document()) return fail(reader.error());
  return document;
}

Result<JsonDocument, JsonRefusal> try_read_json_document(std::string_view text, Utf8Check utf8,
                                                         const InterruptPoll& poll, KeyOrderCache* key_orders) {
  JsonDocument document;
  JsonDocumentReader reader(text, utf8, poll, document, key_orders);
  if (!reader.read_document()) return fail(JsonRefusal{reader.interrupted()});
  return document;
}

Result<JsonValue, JsonReadError> read_json(std::string_view text) {
  auto document = read_json_document(text);
  if (!document.ok()) return fail(document.error());
  return document.value().to_value();
}

}  // namespace mendora
