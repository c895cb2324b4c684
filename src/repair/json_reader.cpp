// The strict JSON reader: one pass over the bytes with a moving pointer,
// recursion once per nesting level (bounded by kMaxJsonDepth), the values
// appended to a flat JsonDocument, and errors recorded as a message and the
// byte they were found at. Line and column are worked out from that byte
// only when an error is reported.
#include "repair/json_reader.h"

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <cstdint>
#include <iterator>
#include <limits>
#include <utility>
#include <vector>

#include "repair/ascii.h"
#include "repair/byte_scan.h"
#include "repair/float_text.h"
#include "repair/utf8.h"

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

// Objects up to this size are sorted by insertion, without a buffer.
constexpr std::size_t kInsertionSortLimit = 16;
constexpr std::size_t kInitialStackCapacity = 64;
constexpr std::size_t kTextBytesPerNodeEstimate = 8;

inline bool is_json_whitespace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

inline int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decimal floats whose digits form an integer of at most 2^53 and whose
// power of ten is at most 22 in magnitude are exact products or quotients of
// two exact doubles: one multiplication or division rounds them correctly
// (where the hardware rounds each operation to double, as SSE2 does).
constexpr bool kExactFloatShortcut = FLT_EVAL_METHOD == 0;
constexpr std::uint64_t kMaxExactMantissa = std::uint64_t{1} << 53;
constexpr int kMaxExactPowerOfTen = 22;
constexpr double kExactPowersOfTen[kMaxExactPowerOfTen + 1] = {
    1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
// A decimal of this many digits always fits 64 bits.
constexpr std::size_t kMaxSafeDigits = 19;
// Numbers of more digits are above 2^53 (or begin with zeros): the shortcut
// is not tried on them.
constexpr std::size_t kMaxShortcutDigits = 16;
// Exponents beyond this make no difference to the shortcut, which takes
// only small ones; saturating keeps long exponent texts from wrapping.
constexpr long long kExponentSaturation = 100000;

// The magnitude of a decimal float by the exact shortcut, if it applies:
// int_value, then the fraction_digits digits at `fraction`, times ten to
// the power `exponent`. At most kMaxShortcutDigits digits in all; `fraction`
// is read only when there are fraction digits.
inline bool exact_float(const char* fraction, std::uint64_t int_value, std::size_t fraction_digits,
                        long long exponent, double& out) {
  std::uint64_t mantissa = int_value;
  for (std::size_t i = 0; i < fraction_digits; ++i) mantissa = mantissa * 10 + static_cast<unsigned>(fraction[i] - '0');
  exponent -= static_cast<long long>(fraction_digits);
  if (mantissa > kMaxExactMantissa || exponent < -kMaxExactPowerOfTen || exponent > kMaxExactPowerOfTen) return false;
  const double m = static_cast<double>(mantissa);
  out = exponent < 0 ? m / kExactPowersOfTen[-exponent] : m * kExactPowersOfTen[exponent];
  return true;
}

// The first eight bytes of a key as a big-endian number, zero past the key's
// end: heads compare as the bytes do. `s` must have eight readable bytes.
inline std::uint64_t key_head(const char* s, std::size_t size) {
#if defined(__GNUC__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  std::uint64_t w;
  std::memcpy(&w, s, sizeof w);
  if (size < sizeof w) w &= (std::uint64_t{1} << (8 * size)) - 1;
  return __builtin_bswap64(w);
#else
  std::uint64_t h = 0;
  for (std::size_t i = 0; i < sizeof h; ++i) {
    h = h << 8 | (i < size ? static_cast<unsigned char>(s[i]) : 0u);
  }
  return h;
#endif
}

}  // namespace

// Reads one document into a JsonDocument: one node per value, appended in
// document order, strings decoded into the document's shared buffer. A
// container's node is written when it opens and completed (count, end) when
// it closes. Every size fits the 32-bit fields of a node because the text is
// limited to kMaxDocumentBytes and each value takes at least one byte of it.
class JsonDocumentReader {
 public:
  using Index = JsonDocument::Index;
  using Node = JsonDocument::Node;

  JsonDocumentReader(std::string_view text, Utf8Check utf8, const InterruptPoll& poll, JsonDocument& document)
      : begin_(text.data()),
        p_(text.data()),
        end_(text.data() + text.size()),
        stop_at_non_ascii_(utf8 == Utf8Check::Check ? byte_scan::kHighBits : 0),
        stop_block_at_non_ascii_(utf8 == Utf8Check::Check ? 0xFFFFu : 0u),
        checkpoint_(poll),
        doc_(document) {
    // Decoded strings are never longer than their text, so the buffer is
    // sized once and written through a cursor with no room checks; sizing
    // leaves it uninitialised (see LargeBufferAllocator). The slack lets a
    // key's first eight bytes be loaded at once and a short run be copied
    // as one block.
    doc_.strings_.resize(text.size() + kStringSlack);
    strings_begin_ = doc_.strings_.data();
    strings_cursor_ = strings_begin_;
    // The nodes are written in place through a pointer. Sizing the vector
    // leaves them uninitialised (see LargeBufferAllocator), so pages are
    // touched only as they fill; the vector is cut to the count at the end.
    // Real documents take 13 to 30 bytes of text per value: one node per 8
    // bytes rarely needs to grow and keeps mid-sized documents below the
    // size that gets a mapping of its own.
    doc_.nodes_.resize(text.size() / kTextBytesPerNodeEstimate + 16);
    nodes_ = doc_.nodes_.data();
    node_capacity_ = doc_.nodes_.size();
    member_keys_.reserve(kInitialStackCapacity);
  }

  bool read_document() {
    const bool ok = read_whole_text();
    doc_.nodes_.resize(node_count_);
    doc_.strings_.resize(strings_size());
    return ok;
  }

  JsonReadError error() const;

 private:
  // Room past the decoded strings: a key head is loaded as eight bytes and a
  // short run is copied as one block of kShortRunBytes.
  static constexpr std::size_t kShortRunBytes = 16;
  static constexpr std::size_t kStringSlack = kShortRunBytes;

  std::size_t strings_size() const { return static_cast<std::size_t>(strings_cursor_ - strings_begin_); }
  // Copies a run of string bytes to the cursor. Runs of up to kShortRunBytes
  // (most keys and values) are copied as one fixed block when the text has
  // that many bytes left, which the compiler turns into two moves.
  void put_string_bytes(const char* run, std::size_t n) {
    if (n <= kShortRunBytes && static_cast<std::size_t>(end_ - run) >= kShortRunBytes) {
      std::memcpy(strings_cursor_, run, kShortRunBytes);
    } else {
      std::memcpy(strings_cursor_, run, n);
    }
    strings_cursor_ += n;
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
  bool parse_float(const char* start, bool negative, std::uint64_t int_value, std::size_t int_digits,
                   std::size_t fraction_digits, long long exponent);
  bool parse_literal(const char* word, int length);
  void finish_object(Index self, std::size_t key_base);
  const char* skip_plain_string_bytes(const char* p) const;

  // A key sequence seen out of order, with its iteration order: `unique`
  // member positions from shape_positions_[positions], the sequence itself
  // at shape_keys_[keys] (key nodes of the first object that had it).
  struct Shape {
    std::uint64_t hash = 0;
    Index count = 0;  // 0: an empty slot (an object of no members is in order)
    Index unique = 0;
    std::size_t keys = 0;
    std::size_t positions = 0;
  };
  static constexpr std::size_t kShapeSlots = 64;
  std::uint64_t shape_hash(const Index* keys, Index count) const;
  const Shape& shape_of(const Index* keys, Index count, Index ascending);

  std::string_view key(Index k) const { return doc_.as_string(k); }
  std::uint64_t key_head_of(Index k) const {
    return key_head(strings_begin_ + nodes_[k].payload, nodes_[k].count);
  }
  bool key_less(Index a, Index b) const {
    const std::uint64_t head_a = key_head_of(a);
    const std::uint64_t head_b = key_head_of(b);
    if (head_a != head_b) return head_a < head_b;
    const Index size_a = nodes_[a].count;
    const Index size_b = nodes_[b].count;
    // Equal heads: a key of eight bytes or fewer is a prefix of the other.
    if (size_a <= sizeof head_a || size_b <= sizeof head_b) return size_a < size_b;
    return key(a).substr(sizeof head_a) < key(b).substr(sizeof head_b);
  }

  // Nodes are stored field by field: a node built aside and copied whole
  // would be read back through a store the processor cannot forward.
  Index push(JsonKind kind, JsonNumber::Kind number_kind, Index count, std::uint64_t payload) {
    if (node_count_ == node_capacity_) grow_nodes();
    Node& n = nodes_[node_count_];
    n.kind = kind;
    n.number_kind = number_kind;
    n.keys_in_order = false;
    n.count = count;
    n.payload = payload;
    return node_count_++;
  }
  Index push_scalar(JsonKind kind, std::uint64_t payload = 0) {
    return push(kind, JsonNumber::Kind::Unsigned, 0, payload);
  }
  void push_number(JsonNumber::Kind kind, std::uint64_t bits) { push(JsonKind::Number, kind, 0, bits); }
  void grow_nodes() {
    doc_.nodes_.resize(2 * node_capacity_);
    nodes_ = doc_.nodes_.data();
    node_capacity_ = doc_.nodes_.size();
  }
  Index node_count() const { return node_count_; }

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
  JsonDocument& doc_;
  Node* nodes_ = nullptr;
  Index node_count_ = 0;
  std::size_t node_capacity_ = 0;
  char* strings_begin_ = nullptr;
  char* strings_cursor_ = nullptr;

  // The key nodes of the members of the open objects, innermost last.
  std::vector<Index> member_keys_;
  std::vector<Index> order_;
  Shape shapes_[kShapeSlots];
  std::vector<Index> shape_keys_;
  std::vector<Index> shape_positions_;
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
      push_scalar(JsonKind::Bool, 1);
      return true;
    case 'f':
      if (!parse_literal("false", 5)) return false;
      push_scalar(JsonKind::Bool, 0);
      return true;
    case 'n':
      if (!parse_literal("null", 4)) return false;
      push_scalar(JsonKind::Null);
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
  const Index self = push_scalar(JsonKind::Array);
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
  Node& node = nodes_[self];
  node.count = count;
  node.payload = node_count();
  return true;
}

// `depth` counts this object; p_ is at its "{".
bool JsonDocumentReader::parse_object(int depth) {
  if (depth > kMaxJsonDepth) return fail_at(p_, kRecursionLimit);
  ++p_;
  const Index self = push_scalar(JsonKind::Object);
  const std::size_t key_base = member_keys_.size();
  skip_whitespace();
  if (p_ == end_) return fail_at(p_, kEofObject);
  if (*p_ != '}') {
    for (;;) {
      if (interrupted_at(p_)) return false;
      if (*p_ != '"') return fail_at(p_, kKeyMustBeString);
      ++p_;
      member_keys_.push_back(node_count());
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
  finish_object(self, key_base);
  return true;
}

// Completes an object's node. Keys usually arrive strictly ascending (texts
// this library wrote itself always do): then the members are iterated as
// stored. Otherwise their iteration order (ascending, of equal keys only the
// last) goes to the document's side table. Documents tend to repeat a few
// key sequences (records of one kind), so the order worked out for a
// sequence is remembered and reused for the next object with the same keys.
void JsonDocumentReader::finish_object(Index self, std::size_t key_base) {
  const Index* keys = member_keys_.data() + key_base;
  const Index count = static_cast<Index>(member_keys_.size() - key_base);

  Index ascending = 1;
  while (ascending < count && key_less(keys[ascending - 1], keys[ascending])) ++ascending;

  Node& node = nodes_[self];
  node.count = count;
  node.payload = node_count();
  if (ascending >= count) {
    node.keys_in_order = true;
  } else {
    const Shape& shape = shape_of(keys, count, ascending);
    auto& table = doc_.member_orders_;
    const std::size_t offset = table.size();
    table.push_back(shape.unique);
    for (Index m = 0; m < shape.unique; ++m) table.push_back(keys[shape_positions_[shape.positions + m]]);
    node.payload |= static_cast<std::uint64_t>(offset + 1) << 32;
  }
  member_keys_.resize(key_base);
}

// A hash of a key sequence from the keys' lengths and first bytes; equal
// sequences hash alike, and a match is confirmed key by key.
std::uint64_t JsonDocumentReader::shape_hash(const Index* keys, Index count) const {
  constexpr std::uint64_t kPrime = 0x100000001b3ULL;
  std::uint64_t h = 0xcbf29ce484222325ULL ^ count;
  for (Index m = 0; m < count; ++m) {
    h = (h ^ nodes_[keys[m]].count) * kPrime;
    h = (h ^ key_head_of(keys[m])) * kPrime;
  }
  return h;
}

// The iteration order of an out-of-order key sequence: from the cache when
// the same sequence was seen before, else sorted now and cached.
const JsonDocumentReader::Shape& JsonDocumentReader::shape_of(const Index* keys, Index count, Index ascending) {
  const std::uint64_t hash = shape_hash(keys, count);
  Shape& slot = shapes_[hash % kShapeSlots];
  if (slot.count == count && slot.hash == hash) {
    const Index* seen = shape_keys_.data() + slot.keys;
    Index m = 0;
    while (m < count && key(keys[m]) == key(seen[m])) ++m;
    if (m == count) return slot;
  }

  // Sort member positions by key; a stable sort leaves the last of equal
  // keys last in its run.
  order_.resize(count);
  for (Index m = 0; m < count; ++m) order_[m] = m;
  auto by_key = [&](Index a, Index b) { return key_less(keys[a], keys[b]); };
  if (count <= kInsertionSortLimit) {
    for (Index i = ascending; i < count; ++i) {
      const Index moving = order_[i];
      Index j = i;
      for (; j > 0 && by_key(moving, order_[j - 1]); --j) order_[j] = order_[j - 1];
      order_[j] = moving;
    }
  } else {
    std::stable_sort(order_.begin(), order_.end(), by_key);
  }

  slot.hash = hash;
  slot.count = count;
  slot.keys = shape_keys_.size();
  shape_keys_.insert(shape_keys_.end(), keys, keys + count);
  slot.positions = shape_positions_.size();
  for (Index m = 0; m < count; ++m) {
    if (m + 1 < count && key(keys[order_[m]]) == key(keys[order_[m + 1]])) continue;
    shape_positions_.push_back(order_[m]);
  }
  slot.unique = static_cast<Index>(shape_positions_.size() - slot.positions);
  return slot;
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
      push(JsonKind::String, JsonNumber::Kind::Unsigned, static_cast<Index>(strings_size() - offset), offset);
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
  *strings_cursor_++ = decoded;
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
  StringSink sink{strings_cursor_};
  append_utf8(sink, cp);
  return true;
}

// p_ is at the minus sign or first digit. One pass checks the grammar and
// gathers the integer part's value and the exponent; integers that fit are
// stored as such, everything else is a float.
bool JsonDocumentReader::parse_number() {
  const char* const start = p_;
  const char* p = p_;
  const bool negative = *p == '-';
  if (negative) ++p;
  if (p == end_ || !is_ascii_digit(*p)) return fail_at(p, kInvalidNumber);

  // Wraps around past kMaxSafeDigits digits; only trusted up to there.
  std::uint64_t int_value = 0;
  const char* const int_begin = p;
  if (*p == '0') {
    ++p;
    if (p != end_ && is_ascii_digit(*p)) return fail_at(p, kInvalidNumber);
  } else {
    for (; p != end_ && is_ascii_digit(*p); ++p) int_value = int_value * 10 + static_cast<unsigned>(*p - '0');
  }
  const auto int_digits = static_cast<std::size_t>(p - int_begin);

  bool is_float = false;
  std::size_t fraction_digits = 0;
  if (p != end_ && *p == '.') {
    is_float = true;
    ++p;
    const char* const fraction_begin = p;
    if (p == end_ || !is_ascii_digit(*p)) return fail_at(p, kInvalidNumber);
    while (p != end_ && is_ascii_digit(*p)) ++p;
    fraction_digits = static_cast<std::size_t>(p - fraction_begin);
  }
  long long exponent = 0;
  if (p != end_ && (*p == 'e' || *p == 'E')) {
    is_float = true;
    ++p;
    bool negative_exponent = false;
    if (p != end_ && (*p == '+' || *p == '-')) negative_exponent = *p++ == '-';
    if (p == end_ || !is_ascii_digit(*p)) return fail_at(p, kInvalidNumber);
    for (; p != end_ && is_ascii_digit(*p); ++p) {
      if (exponent < kExponentSaturation) exponent = exponent * 10 + (*p - '0');
    }
    if (negative_exponent) exponent = -exponent;
  }
  p_ = p;

  if (!is_float) {
    std::uint64_t magnitude = int_value;
    bool too_large = false;
    if (int_digits > kMaxSafeDigits) {
      constexpr std::uint64_t kMaxBeforeLastDigit = std::numeric_limits<std::uint64_t>::max() / 10;
      constexpr std::uint64_t kMaxLastDigit = std::numeric_limits<std::uint64_t>::max() % 10;
      magnitude = 0;
      for (const char* q = int_begin; q != p && !too_large; ++q) {
        const auto d = static_cast<std::uint64_t>(*q - '0');
        too_large = magnitude > kMaxBeforeLastDigit || (magnitude == kMaxBeforeLastDigit && d > kMaxLastDigit);
        magnitude = magnitude * 10 + d;
      }
    }
    if (!too_large) {
      constexpr std::uint64_t kMinSignedMagnitude = std::uint64_t{1} << 63;
      if (!negative) {
        push_number(JsonNumber::Kind::Unsigned, magnitude);
        return true;
      }
      if (magnitude != 0 && magnitude <= kMinSignedMagnitude) {
        // Negating in unsigned arithmetic reaches -2^63 without overflow;
        // the node keeps the two's-complement bits.
        push_number(JsonNumber::Kind::Signed, 0 - magnitude);
        return true;
      }
    }
    // -0, and integers beyond their type's range, are floats.
  }
  return parse_float(start, negative, int_value, int_digits, fraction_digits, exponent);
}

// The float of the number text from `start` to p_: the integer part of
// int_digits digits (worth int_value when there are few), then
// fraction_digits digits of fraction just before the exponent part, if any.
bool JsonDocumentReader::parse_float(const char* start, bool negative, std::uint64_t int_value,
                                     std::size_t int_digits, std::size_t fraction_digits, long long exponent) {
  double value;
  // The fraction's digits begin past the point (there is none without them).
  const char* const fraction = fraction_digits != 0 ? start + negative + int_digits + 1 : start;
  if (kExactFloatShortcut && int_digits + fraction_digits <= kMaxShortcutDigits &&
      exact_float(fraction, int_value, fraction_digits, exponent, value)) {
    if (negative) value = -value;
  } else if (parse_json_float(start, p_, value) == FloatParse::Overflow) {
    return fail_at(p_ - 1, kNumberOutOfRange);
  }
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  push_number(JsonNumber::Kind::Float, bits);
  return true;
}

std::string JsonReadError::display() const {
  return message + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

Result<JsonDocument, JsonReadError> read_json_document(std::string_view text, Utf8Check utf8,
                                                       const InterruptPoll& poll) {
  JsonDocument document;
  JsonDocumentReader reader(text, utf8, poll, document);
  if (!reader.read_document()) return fail(reader.error());
  return document;
}

Result<JsonValue, JsonReadError> read_json(std::string_view text) {
  auto document = read_json_document(text);
  if (!document.ok()) return fail(document.error());
  return document.value().to_value();
}

}  // namespace mendora
