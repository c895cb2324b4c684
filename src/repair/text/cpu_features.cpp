// Run-time choice of the text kernels. The package is built for the
// baseline of its target (SSE2 on x86-64, never -march=native), so wider
// kernels are compiled per function and picked here after asking the CPU.
#include "repair/text/cpu_features.h"

#include <cstdlib>
#include <cstring>

namespace mendora {

namespace {

SimdLevel detect_best_level() {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__)) && defined(__SSE2__) && \
    !defined(MENDORA_PORTABLE_BUILD)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2")) return SimdLevel::Avx2;
  return SimdLevel::Sse2;
#else
  return SimdLevel::Portable;
#endif
}

SimdLevel choose_level() {
  const char* forced = std::getenv("MENDORA_SIMD");
  if (forced != nullptr && std::strcmp(forced, "portable") == 0) return SimdLevel::Portable;
  return best_simd_level();
}

}  // namespace

SimdLevel best_simd_level() {
  static const SimdLevel level = detect_best_level();
  return level;
}

SimdLevel simd_level() {
  static const SimdLevel level = choose_level();
  return level;
}

const char* simd_level_name(SimdLevel level) {
  switch (level) {
    case SimdLevel::Portable: return "portable";
    case SimdLevel::Sse2: return "sse2";
    case SimdLevel::Avx2: return "avx2";
  }
  return "portable";
}

}  // namespace mendora
