#include <doctest/doctest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "repair/text/cpu_features.h"
#include "repair/text/utf8.h"

using namespace mendora;

namespace {

// Every kernel this processor can run, the portable one first.
std::vector<SimdLevel> runnable_levels() {
  std::vector<SimdLevel> levels;
  for (SimdLevel level : {SimdLevel::Portable, SimdLevel::Sse2, SimdLevel::Avx2}) {
    if (level <= best_simd_level()) levels.push_back(level);
  }
  return levels;
}

// The verdict sequence by sequence, the way the reader's strings check it.
bool valid_by_sequences(const std::string& s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t length = utf8_sequence_length(p + i, s.size() - i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

}  // namespace

TEST_CASE("every UTF-8 kernel judges sequences alike wherever they fall in a block") {
  struct Case {
    const char* bytes;
    bool valid;
  };
  const Case cases[] = {
      {"\xC3\xA9", true},                // two bytes
      {"\xE2\x82\xAC", true},            // three bytes
      {"\xF0\x9F\x98\x80", true},        // four bytes
      {"\xED\x9F\xBF", true},            // just below the surrogates
      {"\xEE\x80\x80", true},            // just above them
      {"\xF4\x8F\xBF\xBF", true},        // U+10FFFF
      {"\xC2\x80", true},                // smallest two-byte form
      {"\xE0\xA0\x80", true},            // smallest three-byte form
      {"\xF0\x90\x80\x80", true},        // smallest four-byte form
      {"\x80", false},                   // lone continuation
      {"\xC3", false},                   // cut short
      {"\xC3\x41", false},               // lead, then ASCII
      {"\xE2\x82", false},               // three-byte, cut short
      {"\xE2\x82\x41", false},           // three-byte, ASCII third
      {"\xF0\x9F\x98", false},           // four-byte, cut short
      {"\xF0\x9F\x98\x41", false},       // four-byte, ASCII fourth
      {"\xC0\x80", false},               // overlong two-byte
      {"\xC1\xBF", false},               // overlong two-byte
      {"\xE0\x9F\xBF", false},           // overlong three-byte
      {"\xF0\x8F\xBF\xBF", false},       // overlong four-byte
      {"\xED\xA0\x80", false},           // surrogate
      {"\xED\xBF\xBF", false},           // surrogate
      {"\xF4\x90\x80\x80", false},       // above U+10FFFF
      {"\xF5\x80\x80\x80", false},       // lead byte never used
      {"\xF8\x88\x80\x80\x80", false},   // five-byte form
      {"\xFF", false},                   // never in UTF-8
      {"\xC3\xA9\xA9", false},           // continuation too many
      {"\xE2\x82\xAC\x80", false},       // continuation too many
  };
  // Offsets around the 16- and 32-byte block edges, and the text's end.
  for (SimdLevel level : runnable_levels()) {
    for (const Case& c : cases) {
      const std::string bytes = c.bytes;
      for (std::size_t offset : {0, 1, 13, 14, 15, 16, 29, 30, 31, 32, 33, 61, 62, 63, 64, 95}) {
        for (std::size_t after : {0, 1, 2, 40}) {
          const std::string text = std::string(offset, 'a') + bytes + std::string(after, 'b');
          INFO("kernel " << simd_level_name(level) << ", case " << bytes.size() << " bytes at " << offset
                         << ", " << after << " after");
          CHECK(valid_by_sequences(text) == c.valid);
          CHECK(is_valid_utf8(text, level) == c.valid);
        }
      }
    }
  }
}

TEST_CASE("every UTF-8 kernel agrees with the sequence check on random text") {
  // Bytes drawn mostly from the interesting ones, so that valid and broken
  // sequences both turn up often.
  const unsigned char pool[] = {'a', ' ', 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC2,
                                0xDF, 0xE0, 0xE1, 0xED, 0xEF, 0xF0, 0xF1, 0xF4, 0xF5, 0xFF};
  std::mt19937 rng(16);
  std::size_t valid_count = 0;
  // One assertion over all rounds: how many verdicts differ, and the first.
  std::size_t disagreements = 0;
  std::string first_disagreement;
  for (int round = 0; round < 20000; ++round) {
    std::string text(rng() % 80, 'x');
    // A few random bytes from the pool, and sometimes a whole well-formed
    // sequence, at random places.
    const int changes = static_cast<int>(rng() % 4);
    for (int k = 0; k < changes && !text.empty(); ++k) {
      const std::size_t at = rng() % text.size();
      if (rng() % 2 == 0) {
        text[at] = static_cast<char>(pool[rng() % sizeof pool]);
      } else {
        text.insert(at, rng() % 2 == 0 ? "\xE6\x97\xA5" : "\xF0\x9F\x98\x80");
      }
    }
    const bool expected = valid_by_sequences(text);
    valid_count += expected;
    for (SimdLevel level : runnable_levels()) {
      if (is_valid_utf8(text, level) == expected) continue;
      if (disagreements++ == 0) first_disagreement = std::string(simd_level_name(level)) + ", round " + std::to_string(round);
    }
  }
  INFO("first disagreement: kernel " << first_disagreement);
  CHECK(disagreements == 0);
  // Both verdicts were exercised.
  CHECK(valid_count > 1000);
  CHECK(valid_count < 19000);
}

TEST_CASE("the forced portable level is what MENDORA_SIMD asks for") {
  const char* forced = std::getenv("MENDORA_SIMD");
  const bool portable = forced != nullptr && std::string(forced) == "portable";
  CHECK((simd_level() == SimdLevel::Portable) == (portable || best_simd_level() == SimdLevel::Portable));
  if (!portable) CHECK(simd_level() == best_simd_level());
}
