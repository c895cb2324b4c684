// Sets of code points as sorted, disjoint, inclusive ranges: the form of the
// generated Unicode tables, and the one lookup that serves them all.
#pragma once

#include <algorithm>
#include <cstddef>

namespace mendora {

struct CodePointRange {
  char32_t first;
  char32_t last;
};

// The first range whose last code point is not below c is the only one that
// can hold it.
template <std::size_t N>
inline bool in_code_point_ranges(const CodePointRange (&ranges)[N], char32_t c) {
  const CodePointRange* end = ranges + N;
  const CodePointRange* it =
      std::lower_bound(ranges, end, c, [](const CodePointRange& r, char32_t cp) { return r.last < cp; });
  return it != end && it->first <= c;
}

}  // namespace mendora
