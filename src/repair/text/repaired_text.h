// The buffer both repair parsers write their JSON text into.
#pragma once

#include "repair/base/large_buffer.h"

namespace mendora {

// Grows without zero-filling the room ahead of what is written, since the
// parsers reserve generously and write once.
using RepairedText = LargeVector<char>;

}  // namespace mendora
