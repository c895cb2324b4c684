// The worker pool of one batch call. Workers run pure C++ only: they never
// touch R. The calling thread takes part in the work itself, so a batch
// never runs on more threads than asked.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "repair/driver.h"
#include "repair/json/key_order_cache.h"

namespace mendora {

// What one thread keeps from one reply to the next for the whole call. Each
// thread has its own, so nothing here needs a lock; state a repair can
// reuse across replies (caches, buffers) belongs here, with `options`
// pointing at it. Never copied or moved, so such pointers stay good.
struct WorkerScratch {
  explicit WorkerScratch(const RepairOptions& base) : options(base) { options.key_orders = &key_orders; }
  WorkerScratch(const WorkerScratch&) = delete;
  WorkerScratch& operator=(const WorkerScratch&) = delete;

  // Replies of one batch mostly share their key sequences: the member order
  // found for one reply serves the next ones on this thread.
  KeyOrderCache key_orders;
  RepairOptions options;  // the call's options, this thread's copy
};

// Replies [0, count) in rounds of `round_size`. Workers start at once and
// take a few replies at a time, running up to `rounds_ahead` rounds beyond
// the one the calling thread is taking, so the calling thread's R work on
// one round overlaps the repair of the next ones while what is held stays
// bounded. The destructor stops and joins every worker, whatever way the
// calling thread leaves.
class WorkerPool {
 public:
  using Work = std::function<void(std::size_t item, WorkerScratch& scratch)>;

  WorkerPool(int threads, std::size_t count, std::size_t round_size, std::size_t rounds_ahead, const Work& work,
             const RepairOptions& options);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  std::size_t round_count() const { return (count_ + round_size_ - 1) / round_size_; }

  // Returns once every reply of round r is done, the calling thread working
  // the round's remaining replies itself with `scratch`. Rethrows the first
  // failure of a worker. Rounds are awaited in order.
  void await_round(std::size_t r, WorkerScratch& scratch);

  // Round r has been taken: the workers may go one round further.
  void release_round(std::size_t r);

 private:
  static constexpr std::size_t kRepliesPerGrab = 8;

  struct Grab {
    std::size_t begin = 0, end = 0;
  };
  // Under the lock: the next replies this thread may take, within one round
  // and within the rounds workers may run ahead; empty when there are none.
  Grab grab_locked(std::size_t limit);
  void finish_grab_locked(const Grab& grab);
  void run_worker(WorkerScratch& scratch);
  void stop_and_join();

  const std::size_t count_;
  const std::size_t round_size_;
  const std::size_t rounds_ahead_;
  const Work& work_;

  std::mutex mutex_;
  std::condition_variable work_ready_;  // workers wait for room ahead
  std::condition_variable round_done_;  // the calling thread waits for a round
  std::size_t next_ = 0;                // the next reply no thread has taken
  std::size_t released_ = 0;            // rounds the calling thread has taken
  std::vector<std::size_t> done_;       // per round in the window: replies done
  bool stopping_ = false;
  std::exception_ptr failure_;

  std::vector<std::unique_ptr<WorkerScratch>> scratches_;
  std::vector<std::thread> workers_;
};

}  // namespace mendora
