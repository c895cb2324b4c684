// The member orders of key sequences, kept from one document to the next.
//
// Objects are iterated by key, so each object whose keys did not arrive in
// ascending order needs its members sorted. Replies of one batch are
// records of a few kinds and repeat the same few key sequences: one cache
// that the builds of a batch share sorts each sequence once instead of once
// per reply. The caller owns it and passes it to each build (a worker
// thread has its own; a cache is not shared between threads). Without one,
// each build remembers only the sequences of its own document.
//
// Bounded: its stores are emptied when they outgrow kMaxStoredBytes, so a
// stream of ever new sequences cannot make it grow without end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mendora {

class KeyOrderCache {
 public:
  using Index = std::uint32_t;

  // Member positions in iteration order: ascending keys, of equal keys only
  // the last.
  struct Order {
    const Index* positions = nullptr;  // nullptr: not known
    Index unique = 0;
  };

  // The order of the sequence of `count` keys with this hash, where the
  // same keys were remembered; key(m) gives key m. The positions stay valid
  // until the next call to remember.
  template <typename KeyAt>
  Order find(std::uint64_t hash, Index count, KeyAt&& key) const {
    const Slot& slot = slots_[hash % kSlots];
    if (slot.count != count || slot.hash != hash) return Order{};
    const Index* lengths = indices_.data() + slot.indices;
    const char* bytes = key_bytes_.data() + slot.key_bytes;
    for (Index m = 0; m < count; ++m) {
      const std::string_view k = key(m);
      if (k.size() != lengths[m] || k != std::string_view(bytes, lengths[m])) return Order{};
      bytes += lengths[m];
    }
    return Order{lengths + count, slot.unique};
  }

  // Remembers the order of a sequence (replacing any other sequence whose
  // hash falls on the same slot) and returns it as stored. Sequences too
  // long to be worth keeping are not kept: the order is then returned from
  // the caller's own positions.
  template <typename KeyAt>
  Order remember(std::uint64_t hash, Index count, KeyAt&& key, const Index* positions, Index unique) {
    std::size_t bytes = 0;
    for (Index m = 0; m < count; ++m) bytes += key(m).size();
    if (count > kMaxKeptKeys || bytes > kMaxKeptKeyBytes) return Order{positions, unique};
    if (key_bytes_.size() + bytes > kMaxStoredBytes ||
        (indices_.size() + count + unique) * sizeof(Index) > kMaxStoredBytes) {
      clear();
    }
    Slot& slot = slots_[hash % kSlots];
    slot.hash = hash;
    slot.count = count;
    slot.unique = unique;
    slot.key_bytes = key_bytes_.size();
    slot.indices = indices_.size();
    for (Index m = 0; m < count; ++m) {
      const std::string_view k = key(m);
      key_bytes_.append(k.data(), k.size());
      indices_.push_back(static_cast<Index>(k.size()));
    }
    indices_.insert(indices_.end(), positions, positions + unique);
    return Order{indices_.data() + slot.indices + count, unique};
  }

  // Forgets every sequence.
  void clear();

 private:
  static constexpr std::size_t kSlots = 256;
  static constexpr Index kMaxKeptKeys = 256;
  static constexpr std::size_t kMaxKeptKeyBytes = 4096;
  static constexpr std::size_t kMaxStoredBytes = std::size_t{1} << 18;

  // count 0 marks an empty slot: an object of no members is in order.
  struct Slot {
    std::uint64_t hash = 0;
    Index count = 0;
    Index unique = 0;
    std::size_t key_bytes = 0;  // offset of the keys' bytes in key_bytes_
    std::size_t indices = 0;    // offset in indices_ of the keys' lengths, then the positions
  };

  Slot slots_[kSlots];
  std::string key_bytes_;
  std::vector<Index> indices_;
};

}  // namespace mendora
