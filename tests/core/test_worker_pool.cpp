// The pool of one batch call: every reply worked exactly once, rounds
// complete when awaited, workers never more than the allowed rounds ahead of
// the calling thread, a worker's failure rethrown on the calling thread, and
// a pool left early stops without hanging.
#include <doctest/doctest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

#include "lib/batch_workers/threads.h"

using namespace mendora;

namespace {

struct PoolCase {
  int threads;
  std::size_t count;
  std::size_t round_size;
  std::size_t rounds_ahead;
};

}  // namespace

TEST_CASE("a pool works each reply once, and a round is whole when awaited") {
  const PoolCase cases[] = {
      {1, 0, 4, 1}, {1, 10, 4, 1}, {2, 1, 128, 3}, {2, 1000, 128, 3}, {3, 1001, 7, 2}, {4, 5000, 16, 0},
  };
  for (const PoolCase& c : cases) {
    CAPTURE(c.threads);
    CAPTURE(c.count);
    std::vector<std::atomic<int>> worked(c.count);
    std::atomic<std::size_t> released{0};
    std::atomic<bool> too_far{false};
    const WorkerPool::Work work = [&](std::size_t i, WorkerScratch&) {
      if (i / c.round_size > released.load() + c.rounds_ahead) too_far = true;
      worked[i].fetch_add(1);
    };
    WorkerScratch scratch{RepairOptions{}};
    WorkerPool pool(c.threads, c.count, c.round_size, c.rounds_ahead, work, RepairOptions{});
    for (std::size_t r = 0; r < pool.round_count(); ++r) {
      pool.await_round(r, scratch);
      const std::size_t end = std::min(c.count, (r + 1) * c.round_size);
      for (std::size_t i = r * c.round_size; i < end; ++i) REQUIRE(worked[i].load() == 1);
      released = r + 1;
      pool.release_round(r);
    }
    CHECK_FALSE(too_far.load());
  }
}

TEST_CASE("a worker's failure reaches the calling thread, and an early exit joins") {
  const WorkerPool::Work failing = [](std::size_t i, WorkerScratch&) {
    if (i == 300) throw std::runtime_error("reply 300");
  };
  WorkerScratch scratch{RepairOptions{}};
  bool thrown = false;
  try {
    WorkerPool pool(2, 1000, 100, 3, failing, RepairOptions{});
    for (std::size_t r = 0; r < pool.round_count(); ++r) {
      pool.await_round(r, scratch);
      pool.release_round(r);
    }
  } catch (const std::runtime_error& e) {
    thrown = std::string(e.what()) == "reply 300";
  }
  CHECK(thrown);

  // Left after the first round: the destructor stops the workers, which
  // wait for room ahead, and joins them.
  std::atomic<std::size_t> done{0};
  const WorkerPool::Work counting = [&](std::size_t, WorkerScratch&) { done.fetch_add(1); };
  {
    WorkerPool pool(3, 100000, 10, 2, counting, RepairOptions{});
    pool.await_round(0, scratch);
  }
  CHECK(done.load() >= 10);
  CHECK(done.load() <= 30);
}
