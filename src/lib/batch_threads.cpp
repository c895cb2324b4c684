// A fresh set of std::thread per call: a batch is split into a few large
// chunks, so starting threads costs microseconds against milliseconds of
// repair per chunk, and no thread outlives the call that asked for it.
#include "lib/batch_threads.h"

#include <algorithm>
#include <exception>
#include <thread>
#include <vector>

namespace mendora {

void run_in_shares(std::size_t count, int threads, const std::function<void(std::size_t, std::size_t)>& work) {
  if (count == 0) return;
  const std::size_t shares = std::min<std::size_t>(count, static_cast<std::size_t>(std::max(threads, 1)));
  if (shares == 1) {
    work(0, count);
    return;
  }
  std::vector<std::exception_ptr> failures(shares);
  auto run_share = [&](std::size_t share) {
    const std::size_t begin = count * share / shares;
    const std::size_t end = count * (share + 1) / shares;
    try {
      work(begin, end);
    } catch (...) {
      failures[share] = std::current_exception();
    }
  };
  std::vector<std::thread> workers;
  workers.reserve(shares - 1);
  try {
    for (std::size_t share = 1; share < shares; ++share) workers.emplace_back(run_share, share);
  } catch (...) {
    // A thread that could not start leaves its share to the calling thread.
    for (std::size_t share = workers.size() + 1; share < shares; ++share) run_share(share);
  }
  run_share(0);
  for (std::thread& worker : workers) worker.join();
  for (const std::exception_ptr& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
}

}  // namespace mendora
