// Digest of the repair's outcomes, for proving that a change leaves a mode
// byte for byte as it was: build it against two source trees (MENDORA_SRC)
// and compare what they print.
//
//   standard_digest DATA_DIR [MUTATIONS] [--each] [--thorough] [--shared-key-orders]
//
// The inputs: every text of small.jsonl, the large files of DATA_DIR, and
// MUTATIONS (default 1,000,000) damaged variants of small.jsonl texts made
// by a fixed-seed generator (cuts, insertions of JSON-ish tokens, doubled
// and dropped slices). For each input the outcome of the standard repair is
// taken with and without ensure_ascii: the repaired text before the final
// read, and the value's compact text or the error's display text. With
// --thorough the thorough repair is taken instead, by its value or error
// alone: how it gets there (text read back or a document built directly) is
// its own affair. With --shared-key-orders every repair lends and borrows
// member orders through one cache, as the replies of a batch do: the digest
// must not move. Prints one
// digest line per 10,000 inputs and a total; --each prints one per input.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "../../tests/core/repair_for_tests.h"
#include "../common/digest_inputs.h"
#include "repair/driver.h"
#include "repair/json/json_reader.h"
#include "repair/json/key_order_cache.h"
#include "repair/json/json_writer.h"
#include "repair/text/utf8.h"

namespace {

bool thorough = false;
mendora::KeyOrderCache* shared_key_orders = nullptr;

std::string outcome(std::string_view text, bool ensure_ascii) {
  mendora::RepairOptions options;
  options.ensure_ascii = ensure_ascii;
  if (thorough) options.mode = mendora::RepairMode::thorough;
  options.key_orders = shared_key_orders;
  std::string out;
  if (!thorough && mendora::is_valid_utf8(text)) out = mendora_test::repaired_json_text(text, options);
  out += '\x01';
  auto result = mendora_test::repair_bytes(text, options);
  out += result.ok() ? mendora::to_json_text(result.value()) : result.error().display();
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: standard_digest DATA_DIR [MUTATIONS] [--each] [--thorough] [--shared-key-orders]\n");
    return 2;
  }
  const std::string dir = argv[1];
  const long mutations = argc > 2 ? std::stol(argv[2]) : 1000000;
  bool each = false;
  mendora::KeyOrderCache cache;
  for (int i = 3; i < argc; ++i) {
    const std::string flag = argv[i];
    if (flag == "--each") each = true;
    if (flag == "--thorough") thorough = true;
    if (flag == "--shared-key-orders") shared_key_orders = &cache;
  }

  using namespace digest_inputs;
  const std::vector<std::string> texts = small_texts(dir);
  const std::size_t corpus_texts = texts.size();

  Digest total;
  Digest chunk;
  long count = 0;
  auto take = [&](const std::string& text) {
    Digest one;
    for (bool ensure_ascii : {true, false}) one.add(outcome(text, ensure_ascii));
    const std::string hex = std::to_string(one.h);
    total.add(hex);
    chunk.add(hex);
    if (each) std::printf("%ld %s\n", count, hex.c_str());
    if (++count % 10000 == 0) {
      std::printf("inputs %ld digest %016llx\n", count, static_cast<unsigned long long>(chunk.h));
      chunk = Digest();
    }
  };
  for (const std::string& t : texts) take(t);
  for (const char* name : kCorpusFiles) take(read_file(dir + "/" + name));
  Random rng;
  for (long i = 0; i < mutations; ++i) take(mutate(texts[rng.below(corpus_texts)], rng));
  std::printf("inputs %ld total digest %016llx\n", count, static_cast<unsigned long long>(total.h));
  return 0;
}
