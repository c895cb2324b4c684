// A fresh set of std::thread per round: a round holds a few thousand
// replies, so starting threads costs microseconds against milliseconds of
// repair, and no thread outlives the call that asked for it.
#include "lib/batch_workers/threads.h"

namespace mendora {

void SharedItems::take() {
  for (;;) {
    const std::size_t begin = next_.fetch_add(kItemsPerGrab);
    if (begin >= count_) return;
    const std::size_t end = begin + kItemsPerGrab < count_ ? begin + kItemsPerGrab : count_;
    for (std::size_t i = begin; i < end; ++i) (*work_)(i);
  }
}

WorkerCrew::WorkerCrew(int threads, SharedItems& items) : items_(items) {
  const std::size_t helpers = threads > 1 ? static_cast<std::size_t>(threads - 1) : 0;
  failures_.resize(helpers);
  workers_.reserve(helpers);
  for (std::size_t k = 0; k < helpers; ++k) {
    try {
      workers_.emplace_back([this, k] {
        try {
          items_.take();
        } catch (...) {
          failures_[k] = std::current_exception();
          items_.cancel();
        }
      });
    } catch (...) {
      // A thread that could not start leaves its part to the others.
      break;
    }
  }
}

WorkerCrew::~WorkerCrew() {
  items_.cancel();
  join();
}

void WorkerCrew::join() {
  for (std::thread& worker : workers_) {
    if (worker.joinable()) worker.join();
  }
}

void WorkerCrew::finish() {
  items_.take();
  join();
  for (const std::exception_ptr& failure : failures_) {
    if (failure) std::rethrow_exception(failure);
  }
}

}  // namespace mendora
