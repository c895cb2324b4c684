// The Alphabetic lookup behind is_letter: a binary search over the generated
// range table.
#include "repair/text/unicode.h"

#include "repair/text/unicode_alphabetic_table.h"

namespace mendora {

bool is_alphabetic_above_ascii(char32_t c) { return in_code_point_ranges(unicode_tables::kAlphabeticRanges, c); }

}  // namespace mendora
