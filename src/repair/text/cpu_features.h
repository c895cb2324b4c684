// Which vector instructions the text kernels may use, decided once per
// process: the best the processor offers among those this build has
// kernels for, unless the environment variable MENDORA_SIMD is "portable",
// which forces the plain C++ kernels everywhere (tests run both roads).
#pragma once

namespace mendora {

// Ordered: each level's kernels may use everything below it.
enum class SimdLevel { Portable, Sse2, Avx2 };

// The level every dispatching function uses.
SimdLevel simd_level();

// The best level this processor and build support, whatever MENDORA_SIMD
// says: a kernel test runs every level up to it.
SimdLevel best_simd_level();

const char* simd_level_name(SimdLevel level);

}  // namespace mendora
