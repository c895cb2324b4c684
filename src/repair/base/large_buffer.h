// Memory for the repair engine's big per-call buffers: the repaired text,
// the read document and the written text.
//
// Fresh memory costs a page fault per 4 KiB page when first touched, and on
// a virtual machine a fault can cost several microseconds: filling a buffer
// of tens of megabytes then takes longer in faults than in work, and the
// time of a call grows faster than its input. Buffers from
// kLargeBufferBytes up are therefore mapped on their own and asked to be
// backed by 2 MiB pages (one fault each) where the system offers them
// (Linux transparent huge pages, "always" or "madvise" mode); smaller ones
// come from the ordinary heap. Nothing is kept between calls.
#pragma once

#include <cstddef>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace mendora {

namespace large_buffer {

inline constexpr std::size_t kLargeBufferBytes = std::size_t{2} << 20;

// Throws std::bad_alloc when no memory is left, as operator new does.
void* allocate(std::size_t bytes);
// bytes must be what was asked of allocate for p.
void release(void* p, std::size_t bytes) noexcept;

}  // namespace large_buffer

template <typename T>
struct LargeBufferAllocator {
  using value_type = T;

  LargeBufferAllocator() = default;
  template <typename U>
  LargeBufferAllocator(const LargeBufferAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) { return static_cast<T*>(large_buffer::allocate(n * sizeof(T))); }
  void deallocate(T* p, std::size_t n) noexcept { large_buffer::release(p, n * sizeof(T)); }

  // Elements made without a value (a vector sized up front, then written)
  // are left uninitialised rather than zeroed: touching a buffer twice
  // costs, and every such element is written before it is read.
  template <typename U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }

  friend bool operator==(const LargeBufferAllocator&, const LargeBufferAllocator&) { return true; }
  friend bool operator!=(const LargeBufferAllocator&, const LargeBufferAllocator&) { return false; }
};

template <typename T>
using LargeVector = std::vector<T, LargeBufferAllocator<T>>;

// A text buffer of the engine (UTF-8 bytes); converts to std::string_view.
using TextBuffer = std::basic_string<char, std::char_traits<char>, LargeBufferAllocator<char>>;

}  // namespace mendora
