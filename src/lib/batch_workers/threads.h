// Worker threads for a batch of independent replies. Workers run pure C++
// only: they must not touch R. The calling thread takes part in the work
// itself, so a batch never runs on more threads than asked.
#pragma once

#include <atomic>
#include <cstddef>
#include <exception>
#include <functional>
#include <thread>
#include <vector>

namespace mendora {

// Items of one round handed out a few at a time to whichever thread asks,
// so a thread that is busy elsewhere (the calling thread making R objects)
// simply takes fewer. Safe to call take() from any thread.
class SharedItems {
 public:
  SharedItems(std::size_t count, const std::function<void(std::size_t)>* work) : count_(count), work_(work) {}

  // Runs items until none is left (or cancel() was called).
  void take();
  void cancel() { next_.store(count_); }

 private:
  static constexpr std::size_t kItemsPerGrab = 8;
  std::size_t count_;
  const std::function<void(std::size_t)>* work_;
  std::atomic<std::size_t> next_{0};
};

// Threads that take items of a SharedItems until it is done. The destructor
// cancels what is left and joins, so no thread outlives the crew, whatever
// way the calling thread leaves. A failure thrown by a worker is kept and
// rethrown by finish() on the calling thread.
class WorkerCrew {
 public:
  WorkerCrew(int threads, SharedItems& items);
  ~WorkerCrew();
  WorkerCrew(const WorkerCrew&) = delete;
  WorkerCrew& operator=(const WorkerCrew&) = delete;

  // The calling thread helps with what is left, waits for the workers, and
  // rethrows the first failure of a worker.
  void finish();

 private:
  void join();
  SharedItems& items_;
  std::vector<std::thread> workers_;
  std::vector<std::exception_ptr> failures_;
};

}  // namespace mendora
