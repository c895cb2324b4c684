// Per-reply cost of the engine on small replies (small.jsonl), without R:
// the repair alone, the repair and the compact text, and the allocations a
// reply makes, counted by a replacement of the global operator new. Built
// beside bench_core; run it against an older tree's build in alternation to
// compare.
//
//   small_replies DATA_DIR [REPLIES] [ROUNDS] [TASK]
//
// Prints per-reply CPU nanoseconds (median over rounds) and allocations; the
// runs "one cache" give every repair the same cache of key orders, as a
// batch worker does.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "repair/driver.h"
#include "repair/json/json_reader.h"
#include "repair/json/json_writer.h"

namespace {

std::size_t g_allocations = 0;

double cpu_seconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// small.jsonl holds one JSON string literal per line; its value is the text.
std::vector<std::string> read_replies(const std::string& path, std::size_t limit) {
  std::vector<std::string> texts;
  std::ifstream in(path, std::ios::binary);
  std::string line;
  while (texts.size() < limit && std::getline(in, line)) {
    auto decoded = mendora::read_json(line);
    if (decoded.ok() && decoded.value().kind() == mendora::JsonKind::String) {
      texts.push_back(decoded.value().as_string());
    }
  }
  return texts;
}

volatile std::size_t g_sink = 0;

// Only the task of this name runs (all when empty): one task
// per process lets `perf stat` count its instructions, which, unlike time,
// other tenants of the machine do not change.
std::string g_only;

template <typename Run>
void report(const char* task, const std::vector<std::string>& texts, int rounds, Run&& run) {
  if (!g_only.empty() && g_only != task) return;
  run();  // warm-up
  std::vector<double> per_reply;
  std::size_t allocations = 0;
  for (int r = 0; r < rounds; ++r) {
    const std::size_t before = g_allocations;
    const double start = cpu_seconds();
    run();
    per_reply.push_back((cpu_seconds() - start) / static_cast<double>(texts.size()));
    allocations = g_allocations - before;
  }
  std::sort(per_reply.begin(), per_reply.end());
  std::printf("%-28s %8.1f ns/reply  %6.2f allocations/reply\n", task, 1e9 * per_reply[per_reply.size() / 2],
              static_cast<double>(allocations) / static_cast<double>(texts.size()));
}

}  // namespace

void* operator new(std::size_t n) {
  ++g_allocations;
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: small_replies DATA_DIR [REPLIES] [ROUNDS] [TASK]\n");
    return 2;
  }
  const std::size_t limit = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 2000;
  const int rounds = argc > 3 ? std::atoi(argv[3]) : 15;
  if (argc > 4) g_only = argv[4];
  const std::vector<std::string> texts = read_replies(std::string(argv[1]) + "/small.jsonl", limit);
  if (texts.empty()) {
    std::fprintf(stderr, "no replies read\n");
    return 1;
  }
  std::vector<std::string> valid;
  std::vector<std::string> damaged;
  for (const auto& t : texts) (mendora::read_json(t).ok() ? valid : damaged).push_back(t);
  std::printf("%zu replies (%zu valid, %zu damaged)\n", texts.size(), valid.size(), damaged.size());

  const mendora::RepairOptions options;
  auto repair = [&](const std::vector<std::string>& set) {
    return [&set, &options] {
      for (const auto& t : set) g_sink = g_sink + mendora::repair_text_document(t, options).ok();
    };
  };
  auto repair_write = [&](const std::vector<std::string>& set) {
    return [&set, &options] {
      for (const auto& t : set) {
        auto d = mendora::repair_text_document(t, options);
        if (d.ok()) g_sink = g_sink + mendora::to_json_text(d.value()).size();
      }
    };
  };
  // As a batch worker runs: one cache of key orders for all its replies.
  mendora::KeyOrderCache key_orders;
  mendora::RepairOptions shared_options;
  shared_options.key_orders = &key_orders;
  auto repair_write_shared = [&](const std::vector<std::string>& set) {
    return [&set, &shared_options] {
      for (const auto& t : set) {
        auto d = mendora::repair_text_document(t, shared_options);
        if (d.ok()) g_sink = g_sink + mendora::to_json_text(d.value()).size();
      }
    };
  };
  report("repair (all)", texts, rounds, repair(texts));
  report("repair+write (all)", texts, rounds, repair_write(texts));
  report("repair+write (valid)", valid, rounds, repair_write(valid));
  report("repair+write (damaged)", damaged, rounds, repair_write(damaged));
  report("repair+write (all), one cache", texts, rounds, repair_write_shared(texts));
  report("repair+write (valid), one cache", valid, rounds, repair_write_shared(valid));
  report("failed strict read (damaged)", damaged, rounds, [&] {
    for (const auto& t : damaged) g_sink = g_sink + mendora::read_json_document(t).ok();
  });
  report("strict verdict (damaged)", damaged, rounds, [&] {
    for (const auto& t : damaged) g_sink = g_sink + mendora::try_read_json_document(t).ok();
  });
  return 0;
}
