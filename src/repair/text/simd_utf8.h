// UTF-8 validation with 256-bit vectors, for processors that have AVX2
// (the caller asks cpu_features first; see is_valid_utf8).
#pragma once

#include <string_view>

namespace mendora {

#if defined(__GNUC__) && defined(__x86_64__) && !defined(MENDORA_PORTABLE_BUILD)
#define MENDORA_HAVE_AVX2_KERNELS 1
// Same verdict as the scalar check, 32 bytes per step. Call only where
// best_simd_level() is Avx2.
bool is_valid_utf8_avx2(std::string_view bytes);
#endif

}  // namespace mendora
