// Digest of the standard repair's outcomes, for proving that a change leaves
// standard mode byte for byte as it was: build it against two source trees
// (MENDORA_SRC) and compare what they print.
//
//   standard_digest DATA_DIR [MUTATIONS] [--each]
//
// The inputs: every text of small.jsonl, the large files of DATA_DIR, and
// MUTATIONS (default 1,000,000) damaged variants of small.jsonl texts made
// by a fixed-seed generator (cuts, insertions of JSON-ish tokens, doubled
// and dropped slices). For each input the outcome of the standard repair is
// taken with and without ensure_ascii: the repaired text before the final
// read, and the value's compact text or the error's display text. Prints one
// digest line per 10,000 inputs and a total; --each prints one per input.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "../../tests/core/repair_for_tests.h"
#include "repair/driver.h"
#include "repair/json_reader.h"
#include "repair/json_writer.h"
#include "repair/utf8.h"

namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

struct Digest {
  std::uint64_t h = 1469598103934665603ULL;
  void add(std::string_view s) {
    for (unsigned char c : s) h = (h ^ c) * 1099511628211ULL;
    h = (h ^ 0xFF) * 1099511628211ULL;  // a separator, so that "ab"+"c" differs from "a"+"bc"
  }
};

std::string outcome(std::string_view text, bool ensure_ascii) {
  mendora::RepairOptions options;
  options.ensure_ascii = ensure_ascii;
  std::string out;
  if (mendora::is_valid_utf8(text)) out = mendora_test::repaired_json_text(text, options);
  out += '\x01';
  auto result = mendora_test::repair_bytes(text, options);
  out += result.ok() ? mendora::to_json_text(result.value()) : result.error().display();
  return out;
}

// A small fixed-seed generator (xorshift64*), the same on every platform.
struct Random {
  std::uint64_t s = 0x9E3779B97F4A7C15ULL;
  std::uint64_t next() {
    s ^= s >> 12;
    s ^= s << 25;
    s ^= s >> 27;
    return s * 2685821657736338717ULL;
  }
  std::size_t below(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(next() % n); }
};

// Moves i back to the start of the UTF-8 character it falls in.
std::size_t char_start(const std::string& t, std::size_t i) {
  while (i > 0 && i < t.size() && (static_cast<unsigned char>(t[i]) & 0xC0) == 0x80) --i;
  return i;
}

std::string mutate(const std::string& base, Random& rng) {
  static const char* const kTokens[] = {
      "\"", "'", "{", "}", "[", "]", ",", ":", "\n", "\t", "\\", "\\'", "\\u00e", "//", "/*", "*/", "...", "\u2026",
      "\u201c", "\u201d", "\u200b", "\ufeff", "0", "02", ".5", "-", "1e", "true", "None", "undefined", "x", " ",
      "```json\n", "```", "+", "#", "\u00e9", "\U0001F600", "\\\"", "\r\n", "{\\\"a\\\": 1}", "\"a\": ", "null,"};
  constexpr std::size_t kTokenCount = sizeof kTokens / sizeof kTokens[0];
  std::string t = base;
  const std::size_t edits = 1 + rng.below(4);
  for (std::size_t e = 0; e < edits && !t.empty(); ++e) {
    const std::size_t at = char_start(t, rng.below(t.size()));
    const std::size_t len = char_start(t, std::min(t.size(), at + 1 + rng.below(12))) - at;
    switch (rng.below(5)) {
      case 0: t.insert(at, kTokens[rng.below(kTokenCount)]); break;
      case 1: t.erase(at, len); break;
      case 2: t.insert(at, t.substr(at, len)); break;
      case 3: t.resize(at); break;
      default: {
        // One character replaced by a mark of JSON (whole characters, so
        // the text stays UTF-8).
        static const char kMarks[] = "\"',:{}[] \n";
        std::size_t one = 1;
        while (at + one < t.size() && (static_cast<unsigned char>(t[at + one]) & 0xC0) == 0x80) ++one;
        t.replace(at, one, 1, kMarks[rng.below(sizeof kMarks - 1)]);
        break;
      }
    }
  }
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: standard_digest DATA_DIR [MUTATIONS] [--each]\n");
    return 2;
  }
  const std::string dir = argv[1];
  const long mutations = argc > 2 ? std::stol(argv[2]) : 1000000;
  const bool each = argc > 3 && std::string(argv[3]) == "--each";

  std::vector<std::string> texts;
  std::ifstream small(dir + "/small.jsonl", std::ios::binary);
  std::string line;
  while (std::getline(small, line)) {
    auto decoded = mendora::read_json(line);
    if (decoded.ok()) texts.push_back(decoded.value().as_string());
  }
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
  for (const char* name : {"large_malformed.json", "large_valid.json", "twitter.json", "citm_catalog.json",
                           "canada.json"}) {
    take(read_file(dir + "/" + name));
  }
  Random rng;
  for (long i = 0; i < mutations; ++i) take(mutate(texts[rng.below(corpus_texts)], rng));
  std::printf("inputs %ld total digest %016llx\n", count, static_cast<unsigned long long>(total.h));
  return 0;
}
