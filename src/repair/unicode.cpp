// The Alphabetic lookup behind is_letter: a binary search over the generated
// range table.
#include "repair/unicode.h"

#include <algorithm>
#include <iterator>

#include "repair/unicode_alphabetic_table.h"

namespace mendora {

bool is_alphabetic_above_ascii(char32_t c) {
  using unicode_tables::CodePointRange;
  using unicode_tables::kAlphabeticRanges;
  // The first range whose last code point is not below c is the only one that
  // can hold it.
  const CodePointRange* end = std::end(kAlphabeticRanges);
  const CodePointRange* it = std::lower_bound(
      std::begin(kAlphabeticRanges), end, c,
      [](const CodePointRange& r, char32_t cp) { return r.last < cp; });
  return it != end && it->first <= c;
}

}  // namespace mendora
