// The compact JSON writer: one growable buffer written through a raw
// pointer, strings copied in runs between the bytes that need an escape,
// numbers formatted in place. Objects are already in key order, so members
// are written as held. The same walk serves a JsonValue and a JsonDocument.
#include "repair/json/json_writer.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>

#include "repair/text/byte_scan.h"
#include "repair/text/json_escape.h"
#include "repair/numbers/float_text.h"
#include "repair/json/json_tree.h"

namespace mendora {

namespace {

constexpr std::size_t kInitialTextCapacity = 128;

// Writes into a std::string or TextBuffer through a raw pointer. Each piece
// first makes room for its largest possible length with one comparison, so
// the many short pieces of a JSON text (punctuation, keys, numbers) cost a
// few stores each instead of a call into the string's append. The buffer is
// kept at its full capacity while writing and cut to the written length by
// finish().
template <typename Buffer>
class TextSink {
 public:
  explicit TextSink(Buffer& out, const InterruptPoll& poll = {})
      : out_(out), used_(out.size()), checkpoint_(poll) {
    out_.resize(out_.capacity());
  }

  // Asked once per value: whether the poll hook stopped the writing.
  bool stopped() { return checkpoint_.stop_at(used_); }

  // Room for at least n more bytes; returns where they go.
  char* room(std::size_t n) {
    if (out_.size() - used_ < n) out_.resize(std::max(2 * out_.size(), used_ + n));
    return &out_[0] + used_;
  }
  // Marks the bytes up to `end` (inside the last room) as written.
  void advance_to(const char* end) { used_ = static_cast<std::size_t>(end - out_.data()); }

  void put(char c) { *room(1) = c, ++used_; }
  void put(const char* s, std::size_t n) {
    std::memcpy(room(n), s, n);
    used_ += n;
  }
  void finish() { out_.resize(used_); }

 private:
  Buffer& out_;
  std::size_t used_;
  InterruptCheckpoint checkpoint_;
};

// The longest escape (\u00XX) is six bytes for one.
constexpr std::size_t kMaxEscapedBytesPerByte = 6;

// Copies the string's bytes from p up to the first one that needs an escape
// (or the end) to out; returns how many were copied. Each block is stored
// before it is tested, so a run is copied by the same loop that finds its
// end, without a call; the room reserved for the string (six bytes per
// byte) always covers the stores. The last piece shorter than a block is
// taken as the block that ends with the string, which overlaps bytes this
// run has already copied as they stand: storing them again changes nothing.
std::size_t copy_plain_run(const char* p, const char* end, char* out) {
  const char* const from = p;
#ifdef MENDORA_BYTE_SCAN_BLOCKS
  while (end - p >= byte_scan::kBlockBytes) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
    const unsigned stops = byte_scan::block_json_string_stops(p, 0);
    if (stops != 0) return static_cast<std::size_t>(p - from) + byte_scan::first_flagged(stops);
    p += byte_scan::kBlockBytes;
    out += byte_scan::kBlockBytes;
  }
  if (p != end && end - from >= byte_scan::kBlockBytes) {
    const char* const window = end - byte_scan::kBlockBytes;
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(window));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out - (p - window)), v);
    const unsigned stops = byte_scan::block_json_string_stops(window, 0);
    if (stops == 0) return static_cast<std::size_t>(end - from);
    return static_cast<std::size_t>(window - from) + byte_scan::first_flagged(stops);
  }
#endif
  bool stop_seen = false;
  while (end - p >= 8) {
    const std::uint64_t word = byte_scan::load_word(p);
    std::memcpy(out, &word, sizeof word);
    const std::uint64_t stops = byte_scan::json_string_stop_mask(word);
    if (stops != 0) {
      const unsigned clear = byte_scan::clear_prefix_length(stops);
      p += clear;
      out += clear;
      stop_seen = true;
      break;
    }
    p += 8;
    out += 8;
  }
  if (!stop_seen && p != end && end - from >= 8) {
    const char* const window = end - 8;
    const std::uint64_t word = byte_scan::load_word(window);
    std::memcpy(out - (p - window), &word, sizeof word);
    const std::uint64_t stops = byte_scan::json_string_stop_mask(word);
    if (stops == 0) return static_cast<std::size_t>(end - from);
    // The run's bytes before p hold no stop, so the first flagged byte
    // (where the byte order lets it be found) is at p or after it.
    const char* const first = window + byte_scan::clear_prefix_length(stops);
    if (first > p) {
      out += first - p;
      p = first;
    }
  }
  while (p != end && !needs_json_escape(static_cast<unsigned char>(*p))) *out++ = *p++;
  return static_cast<std::size_t>(p - from);
}

template <typename Buffer>
void put_string(TextSink<Buffer>& sink, std::string_view s) {
  const char* p = s.data();
  const char* const end = p + s.size();
  char* out = sink.room(2 + kMaxEscapedBytesPerByte * s.size());
  *out++ = '"';
  for (;;) {
    const std::size_t n = copy_plain_run(p, end, out);
    p += n;
    out += n;
    if (p == end) break;
    out = write_byte_escape(out, static_cast<unsigned char>(*p));
    ++p;
  }
  *out++ = '"';
  sink.advance_to(out);
}

template <typename Buffer>
void put_number(TextSink<Buffer>& sink, const JsonNumber& n) {
  char* const start = sink.room(kFloatTextCapacity);
  char* end = start;
  switch (n.kind()) {
    case JsonNumber::Kind::Unsigned:
      end = std::to_chars(start, start + kFloatTextCapacity, n.as_unsigned()).ptr;
      break;
    case JsonNumber::Kind::Signed:
      end = std::to_chars(start, start + kFloatTextCapacity, n.as_signed()).ptr;
      break;
    case JsonNumber::Kind::Float:
      end = format_json_float(n.as_float(), start);
      break;
  }
  sink.advance_to(end);
}

// One walk for both forms of a read value (see json_tree.h).
template <typename Buffer, typename Tree>
void put_tree(TextSink<Buffer>& sink, const Tree& tree, typename Tree::Ref r) {
  if (sink.stopped()) return;
  switch (tree.kind(r)) {
    case JsonKind::Null:
      sink.put("null", 4);
      return;
    case JsonKind::Bool:
      if (tree.as_bool(r)) {
        sink.put("true", 4);
      } else {
        sink.put("false", 5);
      }
      return;
    case JsonKind::Number:
      if (const std::string_view text = tree.number_text(r); !text.empty()) {
        sink.put(text.data(), text.size());
      } else {
        put_number(sink, tree.as_number(r));
      }
      return;
    case JsonKind::String:
      put_string(sink, tree.as_string(r));
      return;
    case JsonKind::Array: {
      sink.put('[');
      bool first = true;
      tree.for_each_element(r, [&](typename Tree::Ref element) {
        if (!first) sink.put(',');
        first = false;
        put_tree(sink, tree, element);
      });
      sink.put(']');
      return;
    }
    case JsonKind::Object: {
      sink.put('{');
      bool first = true;
      tree.for_each_member(r, [&](std::string_view key, typename Tree::Ref value) {
        if (!first) sink.put(',');
        first = false;
        put_string(sink, key);
        sink.put(':');
        put_tree(sink, tree, value);
      });
      sink.put('}');
      return;
    }
  }
}

// The text of one piece in a buffer of its own. A sink takes over its
// buffer's whole capacity, so pieces added to a caller's longer text are
// made apart and then appended, which keeps repeated calls linear.
template <typename Put>
std::string piece_text(Put&& put) {
  std::string piece;
  TextSink<std::string> sink(piece);
  put(sink);
  sink.finish();
  return piece;
}

}  // namespace

void append_json_string(std::string& out, std::string_view s) {
  out += piece_text([&](TextSink<std::string>& sink) { put_string(sink, s); });
}

void append_json_number(std::string& out, const JsonNumber& n) {
  out += piece_text([&](TextSink<std::string>& sink) { put_number(sink, n); });
}

void append_json_text(std::string& out, const JsonValue& value) {
  const JsonValueTree tree(value);
  out += piece_text([&](TextSink<std::string>& sink) { put_tree(sink, tree, tree.root()); });
}

TextBuffer to_json_text(const JsonDocument& document, const InterruptPoll& poll) {
  TextBuffer out;
  // The decoded strings plus a few bytes of punctuation per value come close
  // to the final length, which spares most of the regrowing.
  out.reserve(std::max(kInitialTextCapacity, document.text_size_estimate()));
  TextSink<TextBuffer> sink(out, poll);
  put_tree(sink, document, document.root());
  sink.finish();
  return out;
}

std::string to_json_text(const JsonValue& value, const InterruptPoll& poll) {
  std::string out;
  out.reserve(kInitialTextCapacity);
  const JsonValueTree tree(value);
  TextSink<std::string> sink(out, poll);
  put_tree(sink, tree, tree.root());
  sink.finish();
  return out;
}

}  // namespace mendora
