// UTF-8 validation and decoding, with a fast path over ASCII runs; the
// validation picks its kernel by the processor (see cpu_features).
#include "repair/text/utf8.h"

#include <cstdint>

#include "repair/text/byte_scan.h"
#include "repair/text/simd_utf8.h"

namespace mendora {

namespace {

// From `i` on, one sequence at a time, skipping ASCII runs `ascii_run` at a
// time (it returns how many bytes from its argument on are ASCII, up to
// some block of them).
template <typename AsciiRun>
bool valid_from(const unsigned char* p, std::size_t n, std::size_t i, AsciiRun ascii_run) {
  while (i < n) {
    i += ascii_run(i);
    if (i == n) break;
    if (p[i] < 0x80) {
      ++i;
      continue;
    }
    const std::size_t length = utf8_sequence_length(p + i, n - i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

bool is_valid_utf8_portable(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  // JSON text is mostly ASCII: skip it sixteen bytes at a time.
  return valid_from(p, n, 0, [&](std::size_t from) {
    std::size_t i = from;
    while (n - i >= 16 &&
           byte_scan::non_ascii_mask(byte_scan::load_word(bytes.data() + i) |
                                     byte_scan::load_word(bytes.data() + i + 8)) == 0) {
      i += 16;
    }
    return i - from;
  });
}

#ifdef MENDORA_BYTE_SCAN_BLOCKS
bool is_valid_utf8_sse2(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  return valid_from(p, n, 0, [&](std::size_t from) {
    std::size_t i = from;
    while (n - i >= 16) {
      const unsigned non_ascii = byte_scan::block_non_ascii(bytes.data() + i);
      if (non_ascii != 0) return i - from + byte_scan::first_flagged(non_ascii);
      i += 16;
    }
    return i - from;
  });
}
#endif

}  // namespace

bool is_valid_utf8(std::string_view bytes, SimdLevel level) {
  switch (level) {
#ifdef MENDORA_HAVE_AVX2_KERNELS
    case SimdLevel::Avx2: return is_valid_utf8_avx2(bytes);
#endif
#ifdef MENDORA_BYTE_SCAN_BLOCKS
    case SimdLevel::Sse2: return is_valid_utf8_sse2(bytes);
#endif
    default: return is_valid_utf8_portable(bytes);
  }
}

bool is_valid_utf8(std::string_view bytes) { return is_valid_utf8(bytes, simd_level()); }

std::vector<char32_t> decode_utf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::vector<char32_t> out(n);  // at most one code point per byte
  char32_t* d = out.data();
  std::size_t i = 0;
  while (i < n) {
    // ASCII runs, eight bytes at a time.
    while (n - i >= 8 && byte_scan::non_ascii_mask(byte_scan::load_word(text.data() + i)) == 0) {
      for (int k = 0; k < 8; ++k) d[k] = p[i + k];
      d += 8;
      i += 8;
    }
    if (i == n) break;
    const unsigned char b0 = p[i];
    if (b0 < 0x80) {
      *d++ = b0;
      ++i;
      continue;
    }
    // Checked even though the caller promised valid text, so that a broken
    // promise can never read past the end.
    switch (utf8_sequence_length(p + i, n - i)) {
      case 2:
        *d++ = (char32_t(b0 & 0x1F) << 6) | (p[i + 1] & 0x3F);
        i += 2;
        break;
      case 3:
        *d++ = (char32_t(b0 & 0x0F) << 12) | (char32_t(p[i + 1] & 0x3F) << 6) | (p[i + 2] & 0x3F);
        i += 3;
        break;
      case 4:
        *d++ = (char32_t(b0 & 0x07) << 18) | (char32_t(p[i + 1] & 0x3F) << 12) |
               (char32_t(p[i + 2] & 0x3F) << 6) | (p[i + 3] & 0x3F);
        i += 4;
        break;
      default:
        *d++ = 0xFFFD;
        ++i;
        break;
    }
  }
  out.resize(static_cast<std::size_t>(d - out.data()));
  return out;
}

}  // namespace mendora
