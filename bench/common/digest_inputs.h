// What the differential programs share: a digest of outcomes, a fixed-seed
// generator, the damaged variants they feed the engine, and the texts of
// small.jsonl. Two builds of a program against two source trees must print
// the same digests, so everything here is deterministic on every platform.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "repair/json/json_reader.h"

namespace digest_inputs {

inline std::string read_file(const std::string& path) {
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
inline std::size_t char_start(const std::string& t, std::size_t i) {
  while (i > 0 && i < t.size() && (static_cast<unsigned char>(t[i]) & 0xC0) == 0x80) --i;
  return i;
}

// A damaged variant of `base`: one to four cuts, insertions of JSON-ish
// tokens, doubled and dropped slices, or marks in place of characters.
inline std::string mutate(const std::string& base, Random& rng) {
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

// The replies of small.jsonl (each line is a JSON string holding one).
inline std::vector<std::string> small_texts(const std::string& dir) {
  std::vector<std::string> texts;
  std::ifstream small(dir + "/small.jsonl", std::ios::binary);
  std::string line;
  while (std::getline(small, line)) {
    auto decoded = mendora::read_json(line);
    if (decoded.ok()) texts.push_back(decoded.value().as_string());
  }
  return texts;
}

// The large files of the benchmark corpus.
inline const char* const kCorpusFiles[] = {"large_malformed.json", "large_valid.json", "twitter.json",
                                          "citm_catalog.json", "canada.json"};

}  // namespace digest_inputs
