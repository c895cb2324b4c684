// Asking R for a pending interrupt from code that owns C++ objects.
#include "rhost/interrupt.h"

#include "rhost/unwind.h"

namespace mendora::rhost {

bool InterruptCheck::ask(void* self) {
  auto* check = static_cast<InterruptCheck*>(self);
  if (std::this_thread::get_id() != check->r_thread_) return false;
  if (check->pending_ != nullptr) return true;
  try {
    // R signals the interrupt here (calling handlers run now) and jumps;
    // unwind_protect stops the jump at once and hands back its continuation.
    unwind_protect([] {
      R_CheckUserInterrupt();
      return R_NilValue;
    });
  } catch (const RUnwind& unwind) {
    check->pending_ = unwind.token;
    return true;
  }
  return false;
}

void InterruptCheck::resume_if_interrupted() const {
  if (pending_ != nullptr) throw RUnwind{pending_};
}

}  // namespace mendora::rhost
