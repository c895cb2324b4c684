// Growth of the builder's buffers, and the closing of objects with their
// member order.
#include "repair/json/json_document_builder.h"

#include <algorithm>

namespace mendora {

JsonDocumentBuilder::JsonDocumentBuilder(JsonDocument& document, std::size_t string_bytes,
                                         std::size_t node_capacity, KeyOrderCache* key_orders)
    : doc_(document), key_orders_(key_orders) {
  // Sizing leaves both buffers uninitialised (see LargeBufferAllocator), so
  // pages are touched only as they fill; finish() cuts them to what was used.
  doc_.strings_.resize(string_bytes + kStringSlack);
  strings_begin_ = doc_.strings_.data();
  strings_cursor_ = strings_begin_;
  strings_limit_ = strings_begin_ + doc_.strings_.size();
  doc_.nodes_.resize(std::max<std::size_t>(node_capacity, 1));
  nodes_ = doc_.nodes_.data();
  node_capacity_ = doc_.nodes_.size();
}

void JsonDocumentBuilder::grow_nodes() {
  doc_.nodes_.resize(2 * node_capacity_);
  nodes_ = doc_.nodes_.data();
  node_capacity_ = doc_.nodes_.size();
}

void JsonDocumentBuilder::grow_strings(std::size_t n) {
  const std::size_t used = strings_size();
  doc_.strings_.resize(std::max(used + n + kStringSlack, 2 * doc_.strings_.size()));
  strings_begin_ = doc_.strings_.data();
  strings_cursor_ = strings_begin_ + used;
  strings_limit_ = strings_begin_ + doc_.strings_.size();
}

// Keys usually arrive strictly ascending (texts this library wrote itself
// always do): then the members are iterated as stored. Otherwise their
// iteration order (ascending, of equal keys only the last) goes to the
// document's side table. Documents tend to repeat a few key sequences
// (records of one kind), so the order worked out for a sequence is
// remembered and reused for the next object with the same keys; a cache of
// key orders the caller passes carries them on to the next document.
void JsonDocumentBuilder::close_object(OpenObject object) {
  const Index* keys = member_keys_.data() + object.key_base;
  const Index count = static_cast<Index>(member_keys_.size() - object.key_base);

  Index ascending = 1;
  while (ascending < count && key_less(keys[ascending - 1], keys[ascending])) ++ascending;

  Node& node = nodes_[object.self];
  node.count = count;
  node.payload = node_count_;
  if (ascending >= count) {
    node.keys_in_order = true;
  } else {
    const MemberOrder order = member_order(keys, count, ascending);
    auto& table = doc_.member_orders_;
    // The table holds at most one entry per node: sized once from the
    // builder's estimate of the nodes, within reason, it seldom grows.
    if (table.capacity() == 0) table.reserve(std::min(node_capacity_, kInitialMemberOrderEntries));
    const std::size_t offset = table.size();
    table.push_back(order.unique);
    for (Index m = 0; m < order.unique; ++m) table.push_back(keys[order.positions[m]]);
    node.payload |= static_cast<std::uint64_t>(offset + 1) << 32;
  }
  member_keys_.resize(object.key_base);
}

// A hash of a key sequence from the keys' lengths and first bytes; equal
// sequences hash alike, and a match is confirmed key by key.
std::uint64_t JsonDocumentBuilder::shape_hash(const Index* keys, Index count) const {
  constexpr std::uint64_t kPrime = 0x100000001b3ULL;
  std::uint64_t h = 0xcbf29ce484222325ULL ^ count;
  for (Index m = 0; m < count; ++m) {
    h = (h ^ nodes_[keys[m]].count) * kPrime;
    h = (h ^ key_head_of(keys[m])) * kPrime;
  }
  return h;
}

void JsonDocumentBuilder::sort_positions(const Index* keys, Index count, Index ascending) {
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
}

// The iteration order of an out-of-order key sequence: from the cache when
// the same sequence was seen before, else sorted now and cached.
JsonDocumentBuilder::MemberOrder JsonDocumentBuilder::member_order(const Index* keys, Index count, Index ascending) {
  const std::uint64_t hash = shape_hash(keys, count);
  if (key_orders_ != nullptr) return shared_member_order(keys, count, ascending, hash);
  Shape& slot = shapes_[hash % kShapeSlots];
  if (slot.count == count && slot.hash == hash) {
    const Index* seen = shape_keys_.data() + slot.keys;
    Index m = 0;
    while (m < count && key(keys[m]) == key(seen[m])) ++m;
    if (m == count) return MemberOrder{shape_positions_.data() + slot.positions, slot.unique};
  }

  sort_positions(keys, count, ascending);
  slot.hash = hash;
  slot.count = count;
  slot.keys = shape_keys_.size();
  shape_keys_.append(keys, keys + count);
  slot.positions = shape_positions_.size();
  for (Index m = 0; m < count; ++m) {
    if (m + 1 < count && key(keys[order_[m]]) == key(keys[order_[m + 1]])) continue;
    shape_positions_.push_back(order_[m]);
  }
  slot.unique = static_cast<Index>(shape_positions_.size() - slot.positions);
  return MemberOrder{shape_positions_.data() + slot.positions, slot.unique};
}

// The same through the caller's cache, which compares keys by their text
// since they belong to other documents.
JsonDocumentBuilder::MemberOrder JsonDocumentBuilder::shared_member_order(const Index* keys, Index count,
                                                                          Index ascending, std::uint64_t hash) {
  auto key_at = [&](Index m) { return key(keys[m]); };
  const MemberOrder known = key_orders_->find(hash, count, key_at);
  if (known.positions != nullptr) return known;
  sort_positions(keys, count, ascending);
  // The unique positions are gathered at the front of order_ itself.
  Index unique = 0;
  for (Index m = 0; m < count; ++m) {
    if (m + 1 < count && key(keys[order_[m]]) == key(keys[order_[m + 1]])) continue;
    order_[unique++] = order_[m];
  }
  return key_orders_->remember(hash, count, key_at, order_.data(), unique);
}

}  // namespace mendora
