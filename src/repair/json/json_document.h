// The strict reader's output: a whole JSON document held flat, one 16-byte
// node per value in document order, with every decoded string in one shared
// buffer. Reading into it costs a few allocations per document instead of
// one or more per value, and the finishing steps (compact text, R objects)
// walk it directly; a JsonValue tree is built from it only where one is
// needed (to_value).
//
// Layout: a container's node is followed by its contents and records the
// index just past them, so a subtree is skipped in one step. An object's
// contents are its members as read, each a key node (a string) followed by
// the value's nodes. Iteration follows the JsonValue contract: ascending byte
// order of the keys, each key once (of duplicates the last one read). Objects
// whose keys arrived strictly ascending (most) are iterated as stored; for
// the others the reader stores the member order once in a side table.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "repair/base/interrupt_poll.h"
#include "repair/json/json_value.h"
#include "repair/base/large_buffer.h"

namespace mendora {

class JsonDocument {
 public:
  using Index = std::uint32_t;

  struct Node {
    JsonKind kind;
    JsonNumber::Kind number_kind;  // numbers only
    bool keys_in_order;            // objects only: no side table needed
    std::uint8_t text_length;      // numbers only: the length of the kept text, 0 when none is kept
    Index count;                   // arrays: elements; objects: members as read; strings: byte length;
                                   // numbers with a kept text: its offset in the buffer
    std::uint64_t payload;         // numbers: the value's bits; strings: offset in the buffer;
                                   // containers: end index, and for objects the side table offset + 1
                                   // in the upper half (0 when the keys are in order)
  };
  static_assert(sizeof(Node) == 16, "the reader counts on 16-byte nodes");

  // Index 0 is the root once a document has been read.
  static constexpr Index kRoot = 0;

  const Node& node(Index i) const { return nodes_[i]; }
  JsonKind kind(Index i) const { return nodes_[i].kind; }
  bool as_bool(Index i) const { return nodes_[i].payload != 0; }
  JsonNumber as_number(Index i) const;
  std::string_view as_string(Index i) const {
    return std::string_view(strings_.data() + nodes_[i].payload, nodes_[i].count);
  }
  // A number's text as read, kept where it is exactly what the writer would
  // write for the value (most numbers in replies), so that writing copies it
  // instead of working out the shortest digits again; empty otherwise.
  std::string_view number_text(Index i) const {
    return std::string_view(strings_.data() + nodes_[i].count, nodes_[i].text_length);
  }

  // The index just past the value at i and everything inside it.
  Index next(Index i) const {
    const Node& n = nodes_[i];
    return n.kind == JsonKind::Array || n.kind == JsonKind::Object ? static_cast<Index>(n.payload) : i + 1;
  }

  Index array_size(Index i) const { return nodes_[i].count; }
  Index first_element(Index i) const { return i + 1; }
  // Calls f(element index) for each element in order.
  template <typename F>
  void for_each_element(Index i, F&& f) const {
    const Index end = next(i);
    for (Index e = i + 1; e < end; e = next(e)) f(e);
  }

  // Members in iteration order (ascending keys, each once).
  Index object_size(Index i) const;
  // Calls f(key, value index) for each member in iteration order.
  template <typename F>
  void for_each_member(Index i, F&& f) const {
    const Node& n = nodes_[i];
    if (n.keys_in_order) {
      const Index end = static_cast<Index>(n.payload);
      for (Index k = i + 1; k < end; k = next(k + 1)) f(as_string(k), k + 1);
      return;
    }
    const Index* order = member_orders_.data() + (n.payload >> 32) - 1;
    const Index size = order[0];
    for (Index m = 1; m <= size; ++m) f(as_string(order[m]), order[m] + 1);
  }

  // The JsonValue tree of the value at i.
  JsonValue to_value(Index i = kRoot) const;
  // The tree of the root; with a poll hook a large one stops early when the
  // hook asks, and the caller, which knows it asked, drops it.
  JsonValue to_value(const InterruptPoll& poll) const;

  // Roughly the length of the document's compact text, for reserving; on
  // the generous side, since falling short costs a second buffer and a copy
  // (quotes, colons and commas, and the digits of integers and the words
  // true, false and null, which the string buffer does not hold).
  std::size_t text_size_estimate() const { return strings_.size() + 8 * nodes_.size(); }

  // What the walks over either form of a value (JsonValueTree) expect.
  using Ref = Index;
  Ref root() const { return kRoot; }

 private:
  friend class JsonDocumentBuilder;

  JsonValue to_value(Index i, InterruptCheckpoint& checkpoint) const;

  LargeVector<Node> nodes_;
  LargeVector<char> strings_;
  // For each object whose keys did not arrive in order: its member count in
  // iteration order, then the key node of each member in that order.
  std::vector<Index> member_orders_;
};

}  // namespace mendora
