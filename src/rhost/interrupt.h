// Ctrl-C during a long call. R reports an interrupt (and a time limit set by
// setTimeLimit()) by signalling a condition and jumping, which must never
// cross a C++ object. Two ways to look for one, by what the caller holds:
//
// - InterruptCheck, for the core and other code that owns C++ objects: its
//   hook asks R inside unwind_protect, so R's jump stops at once and is kept;
//   the core unwinds with an error value, and resume_if_interrupted() then
//   continues R's jump through the call boundary, after every destructor.
// - check_interrupt_now(), for code that already runs inside unwind_protect
//   and owns no C++ object (the conversion to R without a schema): R may
//   jump from there.
// - check_interrupt_unwinding(), for R-facing code whose C++ objects already
//   unwind when R fails (the conversion under a schema): the interrupt leaves
//   as RUnwind, as a failed allocation there does.
//
// Either way the user sees R's own interrupt: a condition of class
// "interrupt", caught by tryCatch(interrupt = ) as one from Ctrl-C is.
//
// Main thread only: R may be asked only from the thread R runs on. Work on
// other threads gets no hook (InterruptPoll's default); a hook that reaches
// another thread anyway answers "go on" there without touching R.
#pragma once

#include <thread>

#include "repair/base/interrupt_poll.h"
#include "rhost/r.h"
#include "rhost/unwind.h"

namespace mendora::rhost {

class InterruptCheck {
 public:
  InterruptCheck() = default;
  InterruptCheck(const InterruptCheck&) = delete;
  InterruptCheck& operator=(const InterruptCheck&) = delete;

  // The hook for the core; valid while this object lives.
  InterruptPoll poll() { return InterruptPoll{&InterruptCheck::ask, this}; }

  // Whether R asked to stop while the hook was being asked.
  bool interrupted() const { return pending_ != nullptr; }

  // When R asked to stop, continues its jump: throws RUnwind, which the call
  // boundary resumes once the call's C++ objects are gone.
  void resume_if_interrupted() const;

 private:
  static bool ask(void* self);

  SEXP pending_ = nullptr;  // R's continuation, while its jump is held
  std::thread::id r_thread_ = std::this_thread::get_id();  // made on R's thread
};

// Lets a pending interrupt jump from here. Only inside unwind_protect, from
// code that owns no C++ object.
inline void check_interrupt_now() { R_CheckUserInterrupt(); }

// Throws RUnwind when R has an interrupt pending.
inline void check_interrupt_unwinding() {
  unwind_protect([] {
    R_CheckUserInterrupt();
    return R_NilValue;
  });
}

}  // namespace mendora::rhost
