// One set of threads per call, coordinated by one lock taken once per few
// replies: a grab of replies costs tens of microseconds of repair, so the
// lock is never what a thread waits on for long.
#include "lib/batch_workers/threads.h"

#include <algorithm>

namespace mendora {

WorkerPool::WorkerPool(int threads, std::size_t count, std::size_t round_size, std::size_t rounds_ahead,
                       const Work& work, const RepairOptions& options)
    : count_(count),
      round_size_(round_size == 0 ? 1 : round_size),
      rounds_ahead_(rounds_ahead),
      work_(work),
      done_(rounds_ahead + 1, 0) {
  const std::size_t helpers = threads > 1 ? static_cast<std::size_t>(threads - 1) : 0;
  try {
    scratches_.reserve(helpers);
    workers_.reserve(helpers);
    for (std::size_t k = 0; k < helpers; ++k) {
      scratches_.push_back(std::make_unique<WorkerScratch>(options));
      WorkerScratch* scratch = scratches_.back().get();
      workers_.emplace_back([this, scratch] { run_worker(*scratch); });
    }
  } catch (...) {
    // A thread that could not start leaves its part to the others; the
    // calling thread alone can finish every round.
  }
}

WorkerPool::~WorkerPool() { stop_and_join(); }

void WorkerPool::stop_and_join() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  work_ready_.notify_all();
  for (std::thread& worker : workers_) {
    if (worker.joinable()) worker.join();
  }
}

WorkerPool::Grab WorkerPool::grab_locked(std::size_t limit) {
  Grab grab;
  const std::size_t end_of_window = std::min(count_, limit);
  if (next_ >= end_of_window) return grab;
  const std::size_t end_of_round = (next_ / round_size_ + 1) * round_size_;
  grab.begin = next_;
  grab.end = std::min({next_ + kRepliesPerGrab, end_of_round, end_of_window});
  next_ = grab.end;
  return grab;
}

void WorkerPool::finish_grab_locked(const Grab& grab) {
  const std::size_t round = grab.begin / round_size_;
  done_[round % done_.size()] += grab.end - grab.begin;
  if (round == released_) round_done_.notify_one();
}

void WorkerPool::run_worker(WorkerScratch& scratch) {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    Grab grab;
    work_ready_.wait(lock, [&] {
      if (stopping_) return true;
      grab = grab_locked((released_ + rounds_ahead_ + 1) * round_size_);
      return grab.begin != grab.end || next_ >= count_;
    });
    if (stopping_ || grab.begin == grab.end) return;
    lock.unlock();
    try {
      for (std::size_t i = grab.begin; i < grab.end; ++i) work_(i, scratch);
    } catch (...) {
      lock.lock();
      if (!failure_) failure_ = std::current_exception();
      // The grab counts as done, and the calling thread wakes to rethrow.
      finish_grab_locked(grab);
      round_done_.notify_all();
      return;
    }
    lock.lock();
    finish_grab_locked(grab);
  }
}

void WorkerPool::await_round(std::size_t r, WorkerScratch& scratch) {
  const std::size_t begin = r * round_size_;
  const std::size_t size = std::min(count_, begin + round_size_) - begin;
  std::size_t& done = done_[r % done_.size()];
  std::unique_lock<std::mutex> lock(mutex_);
  while (done < size && !failure_) {
    // While the round is unfinished the calling thread works too: the
    // round's own replies first, then those of the rounds ahead, a grab at a
    // time, so it is never idle while the workers could use its help. It
    // waits only when every reply within reach is taken.
    const Grab grab = grab_locked((released_ + rounds_ahead_ + 1) * round_size_);
    if (grab.begin != grab.end) {
      lock.unlock();
      for (std::size_t i = grab.begin; i < grab.end; ++i) work_(i, scratch);
      lock.lock();
      finish_grab_locked(grab);
      continue;
    }
    round_done_.wait(lock, [&] { return done >= size || failure_; });
  }
  if (failure_) std::rethrow_exception(failure_);
}

void WorkerPool::release_round(std::size_t r) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    done_[r % done_.size()] = 0;
    released_ = r + 1;
  }
  work_ready_.notify_all();
}

}  // namespace mendora
