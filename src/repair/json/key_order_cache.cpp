/*
 * Empties slots and stores together, since slots hold offsets into both.
 */
#include "repair/json/key_order_cache.h"

namespace mendora {

void KeyOrderCache::clear() {
  for (Slot& slot : slots_) slot = Slot{};
  key_bytes_.clear();
  indices_.clear();
}

}  // namespace mendora
