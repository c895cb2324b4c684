// What every form of a batch shares: the replies as UTF-8 views, the repair
// of one reply (pure, run on worker threads), the failures recorded as data,
// and run_batch, the one loop of every form, which overlaps the workers'
// repair with the calling thread's R work.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json_to_r/json_to_r.h"
#include "lib/batch_workers/threads.h"
#include "repair/driver.h"
#include "rhost/error_kind.h"
#include "rhost/interrupt.h"
#include "rhost/r.h"
#include "schema/model.h"

namespace mendora {

// Which road failed, as R's condition classes name it.
// `field` is the path of the value that failed (`reviewer.reviews`,
// `tags[3]`); empty when the reply as a whole failed.
struct Problem {
  std::size_t index;  // 0-based position of the reply
  rhost::ErrorKind kind;
  std::string message;
  std::string field = {};
};

// One element of x as the workers see it. A refused element is one whose
// encoding cannot give UTF-8; it fails with the message of a refused text
// argument.
struct ReplyText {
  std::string_view text;  // into R's memory, valid until the routine returns
  enum class State : std::uint8_t { ready, unchecked_utf8, missing, refused } state = State::missing;
};

// x itself, or for an ALTREP vector a plain vector of its elements. Workers
// read the elements' bytes in place, so each element must stay alive and
// unmoved for the whole call; an ALTREP vector may make a fresh element on
// each access and keep none. Allocates: protect the result for the call.
SEXP strings_held_for_call(SEXP x);

// Reads x (a plain vector: see strings_held_for_call) on the calling thread. Elements R marks UTF-8 are checked by the
// workers, which is where the pass over their bytes is cheap to share.
std::vector<ReplyText> read_reply_texts(SEXP x);

struct BatchSettings {
  RepairOptions options;
  Int64Policy policy = Int64Policy::Double;
  const Schema* schema = nullptr;  // nullptr: no schema
  bool stop_at_first = true;
  int threads = 1;
};

// The repaired document of one reply, or why not: exactly the value and the
// message repair_json_str gives for the same text. Pure; for workers, which
// repair with their own scratch's options.
struct RepairedReply {
  std::optional<JsonDocument> document;  // empty: missing or failed
  std::optional<Problem> problem;
};
RepairedReply repair_reply(const ReplyText& reply, std::size_t index, const BatchSettings& settings,
                           WorkerScratch& scratch);

// "Schema validation failed: {message}" for the reply at index, and the
// path of the value that failed.
Problem validation_problem(std::size_t index, const std::string& message, std::string field = {});

// Replies per round when workers share the batch: few enough that the
// calling thread converts a round while its replies are still in cache and
// the workers repair the next ones, enough that handing rounds over costs
// nothing measurable.
inline constexpr std::size_t kRepliesPerRound = 128;
// Rounds the workers may run ahead of the calling thread.
inline constexpr std::size_t kRoundsAhead = 3;
// Replies between two checks for an interrupt on one thread.
inline constexpr std::size_t kRepliesPerInterruptCheck = 256;

// Stops the call with R's own interrupt if the user asked for one. Called on
// the calling thread between rounds; the interrupt leaves as a C++ exception,
// so the pool stops and joins and the slots are freed on the way out.
inline void poll_interrupt() { rhost::check_interrupt_unwinding(); }

// Runs a batch of `count` replies, each into a Slot. work(i, slot, scratch)
// is the pure work of reply i (any thread); it must set every part of the
// slot it uses, since slots are reused. take(begin, end, slots) runs on the
// calling thread for replies [begin, end), whose slots are slots[0] to
// slots[end - begin - 1]: it makes their R objects, leaves the slots for
// reuse, and returns false to end the batch there.
//
// One thread: each reply is worked and taken at once (`group` at a time,
// for forms whose R work wants several replies together), with one slot
// set reused throughout: no pool, no rounds. More threads: a pool for the
// call, rounds of kRepliesPerRound in a ring of slots the calling thread
// made, so what workers write lands in memory it owns and reuses; the slots
// are freed once, at the end, by the thread that made them.
template <typename Slot, typename Work, typename Take>
void run_batch(std::size_t count, const BatchSettings& settings, Work&& work, Take&& take, std::size_t group = 1) {
  if (count == 0) return;
  if (settings.threads <= 1) {
    WorkerScratch scratch(settings.options);
    std::vector<Slot> slots(group);
    std::size_t since_check = kRepliesPerInterruptCheck;
    for (std::size_t begin = 0; begin < count; begin += group) {
      const std::size_t end = begin + group < count ? begin + group : count;
      if (since_check >= kRepliesPerInterruptCheck) {
        poll_interrupt();
        since_check = 0;
      }
      since_check += end - begin;
      for (std::size_t i = begin; i < end; ++i) work(i, slots[i - begin], scratch);
      if (!take(begin, end, slots.data())) return;
    }
    return;
  }
  // Declared before the pool, so the pool's workers are joined before the
  // slots and the work they use go.
  std::vector<Slot> ring(kRepliesPerRound * (kRoundsAhead + 1));
  const WorkerPool::Work job = [&](std::size_t i, WorkerScratch& scratch) {
    work(i, ring[i % ring.size()], scratch);
  };
  WorkerScratch scratch(settings.options);
  WorkerPool pool(settings.threads, count, kRepliesPerRound, kRoundsAhead, job, settings.options);
  for (std::size_t r = 0; r < pool.round_count(); ++r) {
    poll_interrupt();
    pool.await_round(r, scratch);
    const std::size_t begin = r * kRepliesPerRound;
    const std::size_t end = begin + kRepliesPerRound < count ? begin + kRepliesPerRound : count;
    if (!take(begin, end, &ring[begin % ring.size()])) return;
    pool.release_round(r);
  }
}

}  // namespace mendora
