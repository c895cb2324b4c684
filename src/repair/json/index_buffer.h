// A growable array of node indices whose first kInlineIndices elements live
// inside the object itself: the document builder's stacks and scratch
// arrays seldom outgrow that for a reply, so building a small document
// makes no allocation for them. Elements added by resize are left
// uninitialised; everything is written before it is read.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace mendora {

class IndexBuffer {
 public:
  using Index = std::uint32_t;
  static constexpr std::size_t kInlineIndices = 64;

  IndexBuffer() = default;
  IndexBuffer(const IndexBuffer&) = delete;
  IndexBuffer& operator=(const IndexBuffer&) = delete;

  std::size_t size() const { return size_; }
  Index* data() { return data_; }
  const Index* data() const { return data_; }
  Index* begin() { return data_; }
  Index* end() { return data_ + size_; }
  Index& operator[](std::size_t i) { return data_[i]; }
  Index operator[](std::size_t i) const { return data_[i]; }

  void push_back(Index v) {
    if (size_ == capacity_) grow(size_ + 1);
    data_[size_++] = v;
  }
  void append(const Index* first, const Index* last) {
    const auto n = static_cast<std::size_t>(last - first);
    if (size_ + n > capacity_) grow(size_ + n);
    std::memcpy(data_ + size_, first, n * sizeof(Index));
    size_ += n;
  }
  void resize(std::size_t n) {
    if (n > capacity_) grow(n);
    size_ = n;
  }

 private:
  void grow(std::size_t needed) {
    const std::size_t capacity = std::max(needed, 2 * capacity_);
    std::unique_ptr<Index[]> heap(new Index[capacity]);
    std::memcpy(heap.get(), data_, size_ * sizeof(Index));
    heap_ = std::move(heap);
    data_ = heap_.get();
    capacity_ = capacity;
  }

  Index inline_[kInlineIndices];
  std::unique_ptr<Index[]> heap_;
  Index* data_ = inline_;
  std::size_t size_ = 0;
  std::size_t capacity_ = kInlineIndices;
};

}  // namespace mendora
