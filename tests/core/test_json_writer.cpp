/*
 * Checks the text that to_json_text produces for floats, integers, strings and whole trees. Values
 * are either built directly or read from text by rewrite, so reader and writer are also tested as
 * a pair. Two tests go beyond fixed tables: one reads random doubles back and compares their bits,
 * the other compares escaped strings with a simple byte-by-byte model kept here.
 */
#include <doctest/doctest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>

#include "repair/json/json_reader.h"
#include "repair/json/json_writer.h"

using namespace mendora;

namespace {

JsonValue num_float(double d) { return JsonValue::number(JsonNumber::from_float(d)); }

// REQUIRE_MESSAGE ends the test case on a refused input, so value() is called only after a
// successful read.
std::string rewrite(const std::string& text) {
  auto r = read_json(text);
  REQUIRE_MESSAGE(r.ok(), text);
  return to_json_text(r.value());
}

}  // namespace

// The decimal exponent of the leading digit picks the layout: 1e15 is written in full but 1e16 is
// not, and 0.00001 (exponent -5) is fixed while 1e-6 is not. Fixed whole values get ".0", positive
// exponents a "+". Infinity has no JSON form and becomes null.
TEST_CASE("writer lays out floats: fixed for exponents -5..15, else scientific") {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {1.0, "1.0"},
      {-1.0, "-1.0"},
      {0.1, "0.1"},
      {12.5, "12.5"},
      {0.05, "0.05"},
      {100000.0, "100000.0"},
      {123456.789, "123456.789"},
      {1e15, "1000000000000000.0"},
      {1.5e15, "1500000000000000.0"},
      {9007199254740993.0, "9007199254740992.0"},
      {1e16, "1e+16"},
      {1.5e16, "1.5e+16"},
      {1.5e20, "1.5e+20"},
      {0.00001, "0.00001"},
      {0.000015, "0.000015"},
      {-0.000012345, "-0.000012345"},
      {1e-6, "1e-6"},
      {1.2345e-7, "1.2345e-7"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {-1.7976931348623157e308, "-1.7976931348623157e+308"},
      {2.2250738585072014e-308, "2.2250738585072014e-308"},
      {0.30000000000000004, "0.30000000000000004"},
      {1e100, "1e+100"},
      {HUGE_VAL, "null"},
  };
  for (const Case& c : cases) {
    INFO("expected: " << c.text);
    CHECK(to_json_text(num_float(c.value)) == c.text);
  }
}

TEST_CASE("writer writes integers in full") {
  CHECK(to_json_text(JsonValue::number(JsonNumber::from_unsigned(0))) == "0");
  CHECK(to_json_text(JsonValue::number(JsonNumber::from_unsigned(UINT64_MAX))) == "18446744073709551615");
  CHECK(to_json_text(JsonValue::number(JsonNumber::from_signed(-5))) == "-5");
  // INT64_MIN has no positive counterpart in int64_t, so a writer that simply negated the value
  // would overflow here.
  CHECK(to_json_text(JsonValue::number(JsonNumber::from_signed(INT64_MIN))) == "-9223372036854775808");
}

TEST_CASE("every written float reads back as the same double") {
  // The fixed seed gives the same sequence on each run, so a failure can be repeated.
  std::mt19937_64 rng(20240611);
  std::string first_failure;
  int failures = 0;
  for (int i = 0; i < 100000; ++i) {
    const std::uint64_t bits = rng();
    double d;
    std::memcpy(&d, &bits, sizeof d);
    // Random bits can also form infinities and NaNs, which JSON numbers can't express.
    if (!std::isfinite(d)) continue;
    const std::string text = to_json_text(num_float(d));
    auto back = read_json(text);
    // The kind must still be Float: a whole double written without ".0" or an exponent would read
    // back as an integer. The && order keeps value() from being called on a failed read.
    bool same = back.ok() && back.value().kind() == JsonKind::Number &&
                back.value().as_number().kind() == JsonNumber::Kind::Float;
    if (same) {
      const double r = back.value().as_number().as_float();
      // Comparing bytes tells -0.0 from 0.0, which == would not.
      same = std::memcmp(&r, &d, sizeof d) == 0;
    }
    // Counts each failure but keeps only the first text, so a broken writer yields one report
    // instead of thousands.
    if (!same && failures++ == 0) first_failure = text;
  }
  INFO("first failure: " << first_failure);
  CHECK(failures == 0);
}

TEST_CASE("writer escapes strings exactly as the fixed table") {
  struct Case {
    std::string content;
    const char* text;
  };
  const Case cases[] = {
      {"", "\"\""},
      {"plain", "\"plain\""},
      {"\t\n\x1b\x7f/\xc3\xa9", "\"\\t\\n\\u001b\x7f/\xc3\xa9\""},
      {"\"\\", "\"\\\"\\\\\""},
      {"\b\f\r\x0b", "\"\\b\\f\\r\\u000b\""},
      {std::string("\0\x01\x1f", 3), "\"\\u0000\\u0001\\u001f\""},
      {"a long run of plain text \"quoted\" and more plain text\n",
       "\"a long run of plain text \\\"quoted\\\" and more plain text\\n\""},
  };
  for (const Case& c : cases) {
    INFO("expected: " << c.text);
    CHECK(to_json_text(JsonValue::string(c.content)) == c.text);
  }
}

namespace {

// The escaped form of one byte, spelled out byte by byte, to check the
// writer's block-wise copy against.
std::string escaped_byte(unsigned char c) {
  switch (c) {
    case '"': return "\\\"";
    case '\\': return "\\\\";
    case '\b': return "\\b";
    case '\t': return "\\t";
    case '\n': return "\\n";
    case '\f': return "\\f";
    case '\r': return "\\r";
    default: break;
  }
  // Bytes from 0x20 up pass unchanged, including 0x7f and non-ASCII bytes. The parameter is
  // unsigned because a negative char would fail this test and be escaped.
  if (c >= 0x20) return std::string(1, static_cast<char>(c));
  static const char kHex[] = "0123456789abcdef";
  return std::string("\\u00") + kHex[c >> 4] + kHex[c & 0xF];
}

std::string escaped_by_byte(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) out += escaped_byte(c);
  return out + "\"";
}

}  // namespace

TEST_CASE("writer escapes a stop byte at every position of strings around the block sizes") {
  // Lengths below, at and past the 8- and 16-byte pieces the copy works in,
  // so that a stop falls in a full block, in the overlapping last piece and
  // in the byte tail; non-ASCII filler stays as it is.
  const std::string fillers[] = {"abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMN", std::string(50, '\xe9')};
  const char stops[] = {'"', '\\', '\n', '\x01', '\x1f'};
  for (const std::string& filler : fillers) {
    // Both fillers are 50 bytes long, so substr returns the full length asked for up to 40.
    for (std::size_t length = 0; length <= 40; ++length) {
      const std::string plain = filler.substr(0, length);
      CHECK(to_json_text(JsonValue::string(plain)) == escaped_by_byte(plain));
      for (std::size_t at = 0; at < length; ++at) {
        for (char stop : stops) {
          std::string s = plain;
          s[at] = stop;
          // Shows that copying resumes properly after an escape. With length 10 and a stop at 3,
          // bytes 3 and 9 are escaped. When the stop is already in the last place it is left
          // alone, or the quote would overwrite it.
          if (at + 1 < length) s[length - 1] = '"';  // a second stop after the first
          INFO("length " << length << " stop at " << at);
          CHECK(to_json_text(JsonValue::string(s)) == escaped_by_byte(s));
        }
      }
    }
  }
}

TEST_CASE("writer output of values read from text") {
  struct Case {
    const char* input;
    const char* text;
  };
  const Case cases[] = {
      {"{\"b\": 1, \"a\": [true, null, \"x\"]}", "{\"a\":[true,null,\"x\"],\"b\":1}"},
      {"{\"\xc3\xa9\":0, \"ab\":1, \"a\":2, \"B\":3}", "{\"B\":3,\"a\":2,\"ab\":1,\"\xc3\xa9\":0}"},
      {"1.0", "1.0"},
      {"1", "1"},
      {"1e5", "100000.0"},
      {"-0", "-0.0"},
      {"-5", "-5"},
      {"\"\\u00e9\"", "\"\xc3\xa9\""},
      {"\"\\u007f\\/\"", "\"\x7f/\""},
      {" [ [ ] , { } , [ { \"k\" : [ ] } ] ] ", "[[],{},[{\"k\":[]}]]"},
  };
  for (const Case& c : cases) {
    INFO("input: " << c.input);
    CHECK(rewrite(c.input) == c.text);
  }
}
