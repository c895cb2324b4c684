// Number texts kept as read: a float's text is kept where it is exactly what
// the writer writes for its value, and the document then writes it without
// formatting the value again. Whatever is kept, the written text must equal
// the text written from the value alone.
#include <doctest/doctest.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "repair/driver.h"
#include "repair/json/json_reader.h"
#include "repair/json/json_writer.h"
#include "repair/numbers/float_text.h"

using namespace mendora;

namespace {

struct Outcome {
  bool kept = false;
  std::string written;     // the document's text
  std::string from_value;  // the text of the value alone
};

Outcome read_number(const std::string& text) {
  auto read = read_json_document(text);
  REQUIRE_MESSAGE(read.ok(), text);
  const JsonDocument& doc = read.value();
  Outcome o;
  o.kept = !doc.number_text(JsonDocument::kRoot).empty();
  if (o.kept) CHECK(doc.number_text(JsonDocument::kRoot) == text);
  o.written = std::string(std::string_view(to_json_text(doc)));
  o.from_value = to_json_text(doc.to_value());
  return o;
}

// The writer's own text of a double.
std::string written_text(double v) {
  char buffer[kFloatTextCapacity];
  return std::string(buffer, format_json_float(v, buffer));
}

// A random number text of any shape the grammar allows: sign, 1 to 20
// digits, a point anywhere or none, zeros added to either side, an exponent
// part in any spelling or none.
std::string random_number_text(std::mt19937_64& rng) {
  auto pick = [&](unsigned n) { return static_cast<unsigned>(rng() % n); };
  std::string digits;
  const unsigned length = 1 + pick(20);
  for (unsigned i = 0; i < length; ++i) digits += static_cast<char>('0' + pick(10));
  if (pick(2) == 0) digits.append(pick(4), '0');
  std::string text = pick(4) == 0 ? "-" : "";
  std::size_t point = pick(static_cast<unsigned>(digits.size()) + 1);
  std::string integer = digits.substr(0, point);
  std::string fraction = digits.substr(point);
  while (integer.size() > 1 && integer[0] == '0') integer.erase(0, 1);
  if (integer.empty()) integer = "0";
  text += integer;
  if (!fraction.empty() && pick(3) != 0) text += "." + fraction;
  if (pick(2) == 0) {
    text += pick(4) == 0 ? "E" : "e";
    const unsigned sign = pick(3);
    if (sign == 1) text += "+";
    if (sign == 2) text += "-";
    if (pick(5) == 0) text += "0";
    text += std::to_string(pick(4) == 0 ? pick(400) : pick(30));
  }
  return text;
}

}  // namespace

TEST_CASE("a float's text is kept exactly where the writer would write it") {
  struct Case {
    const char* text;
    bool kept;
  };
  const Case cases[] = {
      // The writer's own forms.
      {"0.0", true}, {"-0.0", true}, {"22.04", true}, {"81.0", true}, {"-3.5", true},
      {"100000.0", true}, {"0.00001", true}, {"0.5", true}, {"123456789012345.0", true},
      {"1234567890123450.0", true}, {"12345678901234.5", true}, {"0.000123456789012345", true},
      {"1e+16", true}, {"1.5e-7", true}, {"-2.5e+300", false}, {"-2.5e+20", true}, {"1.7976931348623e+308", false},
      {"1e-307", true}, {"4.9e-308", false}, {"1.23e+67", false}, {"9.007199254740993e+15", false},
      // Texts the writer spells otherwise, or that need more digits than
      // the rule decides.
      {"0", false}, {"-0", false}, {"1.50", false}, {"0.000001", false}, {"1E+16", false},
      {"1e16", false}, {"1e+016", false}, {"1.0e+16", false}, {"10e+15", false}, {"1e+5", false},
      {"0.0e+0", false}, {"00.5", false}, {"0.10", false}, {"1234567890123456.0", false},
      {"12345678901234567.0", false}, {"0.1234567890123456", false}, {"18446744073709551616", false},
      {"1e-400", false}, {"0.00", false},
  };
  for (const Case& c : cases) {
    INFO("text: " << c.text);
    auto read = read_json_document(c.text);
    if (!read.ok()) {
      CHECK_FALSE(c.kept);
      continue;
    }
    const Outcome o = read_number(c.text);
    CHECK(o.kept == c.kept);
    CHECK(o.written == o.from_value);
  }
}

TEST_CASE("kept number texts write as the value does, for random texts of every shape") {
  std::mt19937_64 rng(0x23);
  std::size_t kept = 0;
  for (int i = 0; i < 300000; ++i) {
    const std::string text = random_number_text(rng);
    auto read = read_json_document(text);
    if (!read.ok()) continue;
    const JsonDocument& doc = read.value();
    const bool is_kept = !doc.number_text(JsonDocument::kRoot).empty();
    kept += is_kept;
    const std::string written(std::string_view(to_json_text(doc)));
    if (written != to_json_text(doc.to_value()) || (is_kept && written != text)) {
      FAIL("text " << text << " written " << written);
    }
  }
  // The shapes above reach the kept texts often enough to test them.
  CHECK(kept > 0);
}

TEST_CASE("the writer's own text of random doubles, cut to fewer digits, is kept and written back unchanged") {
  // Shortest texts cut to 1..15 significant digits land everywhere in the
  // layout, including integers at 2^53 and beyond and texts next to halfway
  // points between doubles.
  std::mt19937_64 rng(0x2301);
  std::size_t checked = 0;
  for (int i = 0; i < 300000; ++i) {
    std::uint64_t bits = rng();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    if (!(v == v) || v - v != 0.0) continue;
    char shortest[64];
    char* end = std::to_chars(shortest, shortest + sizeof shortest, v, std::chars_format::scientific,
                              static_cast<int>(rng() % 15)).ptr;
    // Moved into the fixed range now and then, where most replies' numbers are.
    if (rng() % 2 == 0) {
      end = std::find(shortest, end, 'e');
      const std::string exponent = "e" + std::to_string(static_cast<int>(rng() % 30) - 8);
      end = std::copy(exponent.begin(), exponent.end(), end);
    }
    double cut = 0.0;
    if (std::from_chars(shortest, end, cut).ec != std::errc()) continue;
    const std::string text = written_text(cut);
    if (text == "null") continue;
    const Outcome o = read_number(text);
    if (o.written != o.from_value || o.written != text) FAIL("text " << text << " written " << o.written);
    checked += o.kept;
  }
  CHECK(checked > 0);
}

TEST_CASE("repaired documents write kept number texts as their values, also where a number is taken back") {
  const char* const texts[] = {
      "{a: 1.50, b: 2.5, c: -0.0, d: 1e+16, e: 7.20000000000002e+16}",
      "[1.5abc, 2.25, 3.0x, 4.0e+20_, 0.00001]",
      "[1.5-2, 0.1e-7z, 9.75]",
      "```json\n{\"x\": 12.5, \"y\": [0.25, 1e-7, 1.0]}\n```",
      "{\"v\": 81.0, \"w\": 81.0e0, \"u\": 1234500.0",
  };
  const RepairOptions options;
  for (const char* text : texts) {
    INFO("text: " << text);
    auto doc = repair_text_document(text, options);
    REQUIRE(doc.ok());
    CHECK(std::string_view(to_json_text(doc.value())) == to_json_text(doc.value().to_value()));
  }
}
