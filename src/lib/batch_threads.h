// Splitting a batch of independent replies over worker threads. The calling
// thread takes the first share itself, so a batch never runs on more threads
// than asked. Workers run pure C++ only: they must not touch R.
#pragma once

#include <cstddef>
#include <functional>

namespace mendora {

// Calls work(begin, end) over contiguous shares of [0, count), one share per
// thread (at most `threads`, at least one), and returns when every share is
// done. A failure thrown in any share is rethrown here, on the calling
// thread, once all threads have ended.
void run_in_shares(std::size_t count, int threads, const std::function<void(std::size_t, std::size_t)>& work);

}  // namespace mendora
