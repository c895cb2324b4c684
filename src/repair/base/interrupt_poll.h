// How a caller stops a long run of the core early (the R host: Ctrl-C).
//
// The core knows nothing of the host. A run that is handed an InterruptPoll
// asks its hook, at points where stopping leaves nothing half owned, once
// every kInterruptPollBytes of input it has worked through; a run of a few
// kilobytes never asks at all. When the hook answers true the run ends as
// soon as it can and reports "interrupted" as an error value, after which
// the caller, holding no more of the run's objects, does what the host
// does with an interrupt.
//
// Threads: a hook belongs to one call and runs on the thread that made the
// call. The R host's hook talks to R, which only R's main thread may do, so
// work run on other threads (batch workers) must be given no hook (the
// default); the core never polls on its own.
#pragma once

#include <cstddef>
#include <limits>

namespace mendora {

struct InterruptPoll {
  // True when the run is to stop. Null: never stop.
  bool (*stop_requested)(void* context) = nullptr;
  void* context = nullptr;
};

// About 1 ms of the slowest stage at its usual speed: frequent enough that
// an interrupt lands well within 0.2 s, rare enough to cost nothing.
inline constexpr std::size_t kInterruptPollBytes = std::size_t{1} << 20;

// Counts a run's progress through its input (a byte offset that only grows)
// and asks the hook once per interval. Without a hook the next check is never
// due, so the test in a hot loop is a single comparison that fails.
class InterruptCheckpoint {
 public:
  InterruptCheckpoint() = default;
  explicit InterruptCheckpoint(const InterruptPoll& poll)
      : poll_(poll), next_(poll.stop_requested != nullptr ? kInterruptPollBytes : kNever) {}

  // Whether the run must stop, `position` bytes in. Once true, stays true.
  bool stop_at(std::size_t position) {
    if (position < next_) return false;
    return ask(position);
  }

  bool stopped() const { return stopped_; }

 private:
  static constexpr std::size_t kNever = std::numeric_limits<std::size_t>::max();

  // Kept out of the hot loops that test stop_at: inlined there it costs the
  // repair parser a third of its speed.
#if defined(__GNUC__)
  __attribute__((noinline, cold))
#endif
  bool ask(std::size_t position) {
    if (stopped_) return true;
    if (poll_.stop_requested == nullptr) {
      next_ = kNever;
      return false;
    }
    if (poll_.stop_requested(poll_.context)) {
      stopped_ = true;
      next_ = 0;
      return true;
    }
    next_ = position + kInterruptPollBytes;
    return false;
  }

  InterruptPoll poll_;
  std::size_t next_ = kNever;
  bool stopped_ = false;
};

}  // namespace mendora
