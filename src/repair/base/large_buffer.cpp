// Large buffers mapped on their own, backed by huge pages where possible.
#include "repair/base/large_buffer.h"

#include <cstdint>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace mendora::large_buffer {

#if defined(__linux__)

namespace {

constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;

std::uintptr_t round_up(std::uintptr_t n, std::size_t to) { return (n + to - 1) / to * to; }

// What a mapping of `bytes` spans: whole huge pages.
std::size_t mapped_bytes(std::size_t bytes) { return round_up(bytes, kHugePageBytes); }

}  // namespace

void* allocate(std::size_t bytes) {
  if (bytes < kLargeBufferBytes) return ::operator new(bytes);
  const std::size_t size = mapped_bytes(bytes);
  // One huge page more than needed, so that the part kept can start on a
  // huge-page boundary; the slack before and after is unmapped at once.
  const std::size_t span = size + kHugePageBytes;
  void* mapped = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  const auto first = reinterpret_cast<std::uintptr_t>(mapped);
  const std::uintptr_t start = round_up(first, kHugePageBytes);
  if (start > first) ::munmap(mapped, start - first);
  const std::uintptr_t end = start + size;
  if (first + span > end) ::munmap(reinterpret_cast<void*>(end), first + span - end);
  // Only advice: without huge pages the mapping works with ordinary ones.
  ::madvise(reinterpret_cast<void*>(start), size, MADV_HUGEPAGE);
  return reinterpret_cast<void*>(start);
}

void release(void* p, std::size_t bytes) noexcept {
  if (p == nullptr) return;
  if (bytes < kLargeBufferBytes) {
    ::operator delete(p);
    return;
  }
  ::munmap(p, mapped_bytes(bytes));
}

#else

void* allocate(std::size_t bytes) { return ::operator new(bytes); }
void release(void* p, std::size_t) noexcept { ::operator delete(p); }

#endif

}  // namespace mendora::large_buffer
