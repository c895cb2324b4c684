// Fills a JsonDocument node by node: the one place that knows its layout.
// The strict reader and the repair parser both build through it, so a
// document is the same whichever of them read the text.
//
// Nodes are appended in document order; a container's node is written when
// it opens and completed (count, end) when it closes. Strings are decoded
// into the document's shared buffer through a cursor that the caller writes
// to after asking for room (the reader sizes it once for the whole text and
// never asks again). Every size fits the 32-bit fields of a node because a
// document stands for at most kMaxDocumentBytes of text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "repair/json/index_buffer.h"
#include "repair/json/json_document.h"
#include "repair/json/key_order_cache.h"

namespace mendora {

class JsonDocumentBuilder {
 public:
  using Index = JsonDocument::Index;
  using Node = JsonDocument::Node;

  // Room past the decoded strings that a writer may spill into: a key head
  // is loaded as eight bytes and a short run is copied as one block.
  static constexpr std::size_t kShortRunBytes = 16;
  static constexpr std::size_t kStringSlack = kShortRunBytes;

  // Starts an empty document with room for string_bytes decoded bytes (plus
  // the slack) and node_capacity nodes; both grow on demand. With a cache of
  // key orders, the member orders of key sequences come from it and go to it
  // (see key_order_cache.h); it must outlive the builder.
  JsonDocumentBuilder(JsonDocument& document, std::size_t string_bytes, std::size_t node_capacity,
                      KeyOrderCache* key_orders = nullptr);

  // Cuts the document's buffers to what was built.
  void finish() {
    doc_.nodes_.resize(node_count_);
    doc_.strings_.resize(strings_size());
  }

  // Nodes are stored field by field: a node built aside and copied whole
  // would be read back through a store the processor cannot forward.
  Index push(JsonKind kind, JsonNumber::Kind number_kind, Index count, std::uint64_t payload) {
    if (node_count_ == node_capacity_) grow_nodes();
    Node& n = nodes_[node_count_];
    n.kind = kind;
    n.number_kind = number_kind;
    n.keys_in_order = false;
    n.text_length = 0;
    n.count = count;
    n.payload = payload;
    return node_count_++;
  }
  Index push_scalar(JsonKind kind, std::uint64_t payload = 0) {
    return push(kind, JsonNumber::Kind::Unsigned, 0, payload);
  }
  void push_number(JsonNumber::Kind kind, std::uint64_t bits) { push(JsonKind::Number, kind, 0, bits); }
  // A float whose text is the one the writer gives its value (at most 25
  // bytes): the text goes to the string buffer (see JsonDocument::number_text).
  void push_float_with_text(std::uint64_t bits, const char* text, std::size_t n) {
    reserve_strings(n);
    const std::size_t offset = strings_size();
    std::memcpy(strings_cursor_, text, n);
    strings_cursor_ += n;
    const Index self = push(JsonKind::Number, JsonNumber::Kind::Float, static_cast<Index>(offset), bits);
    nodes_[self].text_length = static_cast<std::uint8_t>(n);
  }
  Index node_count() const { return node_count_; }
  // Takes back the node pushed last, a scalar or string (not a container's),
  // and a number's kept text with it.
  void drop_last_node() {
    const Node& last = nodes_[--node_count_];
    if (last.kind == JsonKind::Number && last.text_length != 0) strings_cursor_ = strings_begin_ + last.count;
  }

  // Strings: note strings_size() before the first byte, write the decoded
  // bytes at string_cursor(), then push_string with that offset.
  char*& string_cursor() { return strings_cursor_; }
  std::size_t strings_size() const { return static_cast<std::size_t>(strings_cursor_ - strings_begin_); }
  // Room for n more bytes at the cursor, slack included.
  void reserve_strings(std::size_t n) {
    if (static_cast<std::size_t>(strings_limit_ - strings_cursor_) < n + kStringSlack) grow_strings(n);
  }
  void push_string(std::size_t offset) {
    push(JsonKind::String, JsonNumber::Kind::Unsigned, static_cast<Index>(strings_size() - offset), offset);
  }

  // Arrays: open_array() when the "[" is read, close_array() after the last
  // element's nodes.
  Index open_array() { return push_scalar(JsonKind::Array); }
  void close_array(Index self, Index count) {
    Node& node = nodes_[self];
    node.count = count;
    node.payload = node_count_;
  }

  // Objects: open_object() gives the handle close_object() takes; add_key()
  // goes just before each key's string is pushed.
  struct OpenObject {
    Index self;
    std::size_t key_base;
  };
  OpenObject open_object() { return OpenObject{push_scalar(JsonKind::Object), member_keys_.size()}; }
  void add_key() { member_keys_.push_back(node_count_); }
  void close_object(OpenObject object);

 private:
  static constexpr std::size_t kInitialMemberOrderEntries = 4096;
  // Objects up to this size are sorted by insertion, without a buffer.
  static constexpr std::size_t kInsertionSortLimit = 16;

  void grow_nodes();
  void grow_strings(std::size_t n);

  // The first eight bytes of a key as a big-endian number, zero past the
  // key's end: heads compare as the bytes do (the slack makes eight bytes
  // readable).
  std::uint64_t key_head_of(Index k) const {
    const char* s = strings_begin_ + nodes_[k].payload;
    const std::size_t size = nodes_[k].count;
#if defined(__GNUC__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    std::uint64_t w;
    std::memcpy(&w, s, sizeof w);
    if (size < sizeof w) w &= (std::uint64_t{1} << (8 * size)) - 1;
    return __builtin_bswap64(w);
#else
    std::uint64_t h = 0;
    for (std::size_t i = 0; i < sizeof h; ++i) h = h << 8 | (i < size ? static_cast<unsigned char>(s[i]) : 0u);
    return h;
#endif
  }
  std::string_view key(Index k) const {
    return std::string_view(strings_begin_ + nodes_[k].payload, nodes_[k].count);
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
  using MemberOrder = KeyOrderCache::Order;
  MemberOrder member_order(const Index* keys, Index count, Index ascending);
  MemberOrder shared_member_order(const Index* keys, Index count, Index ascending, std::uint64_t hash);
  // Sorts the member positions into order_, keeping the last of equal keys
  // last in its run.
  void sort_positions(const Index* keys, Index count, Index ascending);

  JsonDocument& doc_;
  Node* nodes_ = nullptr;
  Index node_count_ = 0;
  std::size_t node_capacity_ = 0;
  char* strings_begin_ = nullptr;
  char* strings_cursor_ = nullptr;
  char* strings_limit_ = nullptr;

  // The key nodes of the members of the open objects, innermost last.
  IndexBuffer member_keys_;
  IndexBuffer order_;
  Shape shapes_[kShapeSlots];
  IndexBuffer shape_keys_;
  IndexBuffer shape_positions_;
  KeyOrderCache* const key_orders_;
};

}  // namespace mendora
