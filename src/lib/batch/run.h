// What every form of a batch shares: the replies as UTF-8 views, the repair
// of one reply (pure, run on worker threads), the failures recorded as data,
// and the chunk loop that alternates pure work on the workers with R work
// on the calling thread.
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
// message repair_json_str gives for the same text. Pure; for workers.
struct RepairedReply {
  std::optional<JsonDocument> document;  // empty: missing or failed
  std::optional<Problem> problem;
};
RepairedReply repair_reply(const ReplyText& reply, std::size_t index, const BatchSettings& settings);

// "Schema validation failed: {message}" for the reply at index, and the
// path of the value that failed.
Problem validation_problem(std::size_t index, const std::string& message, std::string field = {});

// Replies handled per round: the pure work of a round runs on the workers,
// then the calling thread turns its outcomes into R objects and frees them,
// so what is held beyond the result stays bounded.
inline constexpr std::size_t kRepliesPerRound = 2048;

// Stops the call with R's own interrupt if the user asked for one. Called on
// the calling thread between rounds, with every C++ object of the round gone.
void poll_interrupt();

// Runs the rounds. Each round's pure work, work(i, slot) for every reply i
// of the round, runs on the workers and the calling thread together; then
// finish(begin, end, slot) makes its R objects on the calling thread while
// the workers already run the next round, and the calling thread joins them
// when it is done. A round's outcomes live in one of two slots (0, 1), which
// prepare(size, slot) readies on the calling thread before the round starts.
// Stops after a round whose finish returns false.
template <typename Work, typename Finish, typename Prepare>
void run_rounds(std::size_t count, int threads, Work&& work, Finish&& finish, Prepare&& prepare) {
  auto round_end = [count](std::size_t begin) {
    return begin + kRepliesPerRound < count ? begin + kRepliesPerRound : count;
  };
  if (count == 0) return;
  poll_interrupt();
  prepare(round_end(0), 0);
  {
    const std::function<void(std::size_t)> first = [&](std::size_t k) { work(k, 0); };
    SharedItems items(round_end(0), &first);
    WorkerCrew crew(threads, items);
    crew.finish();
  }
  std::size_t begin = 0;
  for (int slot = 0;; slot ^= 1) {
    const std::size_t end = round_end(begin);
    const bool more = end < count;
    poll_interrupt();
    if (more) prepare(round_end(end) - end, slot ^ 1);
    const std::function<void(std::size_t)> next = [&](std::size_t k) { work(end + k, slot ^ 1); };
    SharedItems items(more ? round_end(end) - end : 0, &next);
    WorkerCrew crew(more ? threads : 1, items);
    if (!finish(begin, end, slot)) return;  // the crew stops and joins
    crew.finish();
    if (!more) return;
    begin = end;
  }
}

}  // namespace mendora
