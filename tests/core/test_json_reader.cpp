/*
 * Feeds JSON texts to read_json and compares either the resulting value or the displayed error
 * with a fixed expectation. Accepted inputs go through read_ok, which abandons the test case when
 * the reader refuses. Refused ones go through read_error, which yields the message with its line
 * and column. The first test compares trees by their to_json_text form, so a change in the writer
 * can fail it as well. The cases share no state and can run in any order.
 */
#include <doctest/doctest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "repair/json/json_reader.h"
#include "repair/json/json_writer.h"
#include "repair/repair_error.h"

using namespace mendora;

namespace {

// FAIL throws out of the test case, so value() is reached only for a successful read. INFO comes
// first so that the input is part of the failure report.
JsonValue read_ok(const std::string& text) {
  auto r = read_json(text);
  INFO("input: " << text);
  if (!r.ok()) FAIL("rejected: " << r.error().display());
  return r.value();
}

// An input that is wrongly accepted comes back as "accepted: " plus its rewritten text. The
// caller's comparison then fails and shows what was read, and error() is called only on a failed
// read.
std::string read_error(const std::string& text) {
  auto r = read_json(text);
  if (r.ok()) return "accepted: " + to_json_text(r.value());
  return r.error().display();
}

// Balanced brackets: depth 2 gives "[[]]", so with a depth within the limit the text is valid
// JSON.
std::string nested_arrays(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

}  // namespace

// Keys are ordered by unsigned bytes: "B" (0x42), "a" (0x61), "ab", then the two-byte key starting
// with 0xC3. Comparing plain signed chars would put that last key first.
TEST_CASE("reader builds the value tree; objects sorted by key, last duplicate wins") {
  struct Case {
    const char* input;
    const char* written;
  };
  const Case cases[] = {
      {"null", "null"},
      {" \t\r\n true \n", "true"},
      {"false", "false"},
      {"[]", "[]"},
      {"{}", "{}"},
      {"[ 1 , [ ] , { } , \"x\" , null ]", "[1,[],{},\"x\",null]"},
      {"{\"b\": 1, \"a\": [true, null, \"x\"]}", "{\"a\":[true,null,\"x\"],\"b\":1}"},
      {"{\"a\": 1, \"b\": 2, \"a\": 3}", "{\"a\":3,\"b\":2}"},
      {"{\"a\": 1, \"a\": 2}", "{\"a\":2}"},
      {"{\"ab\": 0, \"\xc3\xa9\": 1, \"a\": 2, \"B\": 3}", "{\"B\":3,\"a\":2,\"ab\":0,\"\xc3\xa9\":1}"},
      {"{\"\": {\"\": []}}", "{\"\":{\"\":[]}}"},
      {"\"\"", "\"\""},
  };
  for (const Case& c : cases) {
    INFO("input: " << c.input);
    CHECK(to_json_text(read_ok(c.input)) == c.written);
  }
}

TEST_CASE("reader sorts large objects too, last duplicate winning") {
  // Descending keys k39..k00, then k07 again: beyond the small-object sort.
  std::string text = "{";
  // The zero padding makes byte order agree with numeric order; unpadded, "k9" would sort after
  // "k39". Each round leaves a trailing comma, which the repeated k07 member below needs.
  for (int i = 39; i >= 0; --i) text += "\"k" + std::string(i < 10 ? "0" : "") + std::to_string(i) + "\":" + std::to_string(i) + ",";
  text += "\"k07\":\"last\"}";
  JsonValue v = read_ok(text);
  const JsonObject& members = v.as_object();
  // 41 members are written and one key repeats, so 40 remain. REQUIRE stops here on a wrong count,
  // before the pairwise loop.
  REQUIRE(members.size() == 40);
  // The strict comparison proves two things at once: the keys ascend, and no key appears twice.
  for (std::size_t i = 1; i < members.size(); ++i) CHECK(members[i - 1].key < members[i].key);
  // The first k07 holds the number 7 and the second a string, so the type alone tells which of
  // them survived.
  CHECK(v.find("k07")->as_string() == "last");
  CHECK(v.find("k39")->as_number().as_unsigned() == 39);
}

// Raw literals hand the backslashes to the reader untouched. The surrogate pair D834 DD1E, for
// example, combines to 0x10000 + (0x34 << 10) + 0x11E = 0x1D11E, which is F0 9D 84 9E in UTF-8.
TEST_CASE("reader decodes escapes and keeps UTF-8 as is") {
  struct Case {
    const char* input;
    std::string content;
  };
  const Case cases[] = {
      {R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
      {R"("a\u0041b")", "aAb"},
      {R"("\u0000")", std::string(1, '\0')},
      {R"("\u00e9\u00E9")", "\xc3\xa9\xc3\xa9"},
      {R"("\u20AC")", "\xe2\x82\xac"},
      {R"("\uD834\uDD1E")", "\xf0\x9d\x84\x9e"},
      {R"("\uDBFF\uDFFF")", "\xf4\x8f\xbf\xbf"},
      {"\"\xc3\xa9\xe2\x82\xac\xf0\x9d\x84\x9e\x7f\"", "\xc3\xa9\xe2\x82\xac\xf0\x9d\x84\x9e\x7f"},
      // Long enough for the word-at-a-time scan, with the stop late in a word.
      {"\"abcdefghijklmnopqrstuvw\\nxyz0123456789\xc3\xa9 tail\"", "abcdefghijklmnopqrstuvw\nxyz0123456789\xc3\xa9 tail"},
  };
  for (const Case& c : cases) {
    INFO("input: " << c.input);
    JsonValue v = read_ok(c.input);
    REQUIRE(v.kind() == JsonKind::String);
    CHECK(v.as_string() == c.content);
  }
}

// The kind depends on spelling and range. Integers up to 2^64-1 are Unsigned, negative ones down
// to -2^63 are Signed, and one step beyond either limit turns Float. A fraction or exponent gives
// Float even for a whole value such as 1e5. 9007199254740993.0 is 2^53+1, halfway between two
// doubles, and rounds to the even one, 2^53.
TEST_CASE("reader types numbers: unsigned, negative signed, float") {
  using K = JsonNumber::Kind;
  struct Case {
    const char* input;
    K kind;
    // Only the field that belongs to the expected kind is compared; the other two are filler
    // zeros.
    std::uint64_t u;
    std::int64_t i;
    double f;
  };
  const Case cases[] = {
      {"0", K::Unsigned, 0, 0, 0},
      {"42", K::Unsigned, 42, 0, 0},
      {"18446744073709551615", K::Unsigned, UINT64_MAX, 0, 0},
      {"18446744073709551616", K::Float, 0, 0, 18446744073709551616.0},
      {"100000000000000000000", K::Float, 0, 0, 1e20},
      {"-5", K::Signed, 0, -5, 0},
      {"-9223372036854775808", K::Signed, 0, INT64_MIN, 0},
      {"-9223372036854775809", K::Float, 0, 0, -9223372036854775808.0},
      {"-18446744073709551616", K::Float, 0, 0, -18446744073709551616.0},
      {"1.0", K::Float, 0, 0, 1.0},
      {"1e5", K::Float, 0, 0, 1e5},
      {"1E+2", K::Float, 0, 0, 100.0},
      {"-2.5e-3", K::Float, 0, 0, -0.0025},
      {"0.1", K::Float, 0, 0, 0.1},
      {"1.7976931348623157e308", K::Float, 0, 0, 1.7976931348623157e308},
      {"5e-324", K::Float, 0, 0, 5e-324},
      // Correct rounding at a halfway case of the largest exact integers.
      {"9007199254740993.0", K::Float, 0, 0, 9007199254740992.0},
      {"1e-400", K::Float, 0, 0, 0.0},
      {"123e-10000000", K::Float, 0, 0, 0.0},
      {"0e99999999999999999999", K::Float, 0, 0, 0.0},
      {"1000000000000000000000000000000e-30", K::Float, 0, 0, 1.0},
  };
  for (const Case& c : cases) {
    INFO("input: " << c.input);
    JsonValue v = read_ok(c.input);
    REQUIRE(v.kind() == JsonKind::Number);
    const JsonNumber& n = v.as_number();
    REQUIRE(n.kind() == c.kind);
    if (c.kind == K::Unsigned) CHECK(n.as_unsigned() == c.u);
    if (c.kind == K::Signed) CHECK(n.as_signed() == c.i);
    if (c.kind == K::Float) {
      CHECK(n.as_float() == c.f);
      // 0.0 and -0.0 compare equal, so the sign needs its own check.
      CHECK(std::signbit(n.as_float()) == std::signbit(c.f));
    }
  }
}

// Even the integer spelling "-0" must become Float, since the integer kinds have no negative zero.
// The last input lies just below half of the smallest subnormal double, so it rounds to zero and
// must still keep its minus sign.
TEST_CASE("reader keeps the sign of negative zero and of underflow") {
  for (const char* input : {"-0", "-0.0", "-0e10", "-1e-400", "-2.4703282292062327e-324"}) {
    INFO("input: " << input);
    JsonValue v = read_ok(input);
    REQUIRE(v.as_number().kind() == JsonNumber::Kind::Float);
    CHECK(v.as_number().as_float() == 0.0);
    CHECK(std::signbit(v.as_number().as_float()));
  }
}

// Columns count bytes from 1 and restart after a newline. At end of input the column is that of
// the last byte read, so "[1,2" reports 4 and the empty text 0. A trailing comma is reported at
// the closing bracket, not at the comma, and only when that bracket matches: "[1,}" is "expected
// value" instead. Bad UTF-8 is reported at the first byte of its sequence. One literal is split
// before its digit "1", because a hex escape would otherwise swallow it.
TEST_CASE("reader errors: message, line and column") {
  struct Case {
    const char* input;
    const char* display;
  };
  const Case cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"   ", "EOF while parsing a value at line 1 column 3"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"[1,\n  ]", "trailing comma at line 2 column 3"},
      {"{\"a\":1 ,\r\n}", "trailing comma at line 2 column 1"},
      {"[1,}", "expected value at line 1 column 4"},
      {"[1,2", "EOF while parsing a list at line 1 column 4"},
      {"[1,", "EOF while parsing a value at line 1 column 3"},
      {"[", "EOF while parsing a list at line 1 column 1"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"{", "EOF while parsing an object at line 1 column 1"},
      {"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
      {"{\"a\":1,", "EOF while parsing an object at line 1 column 7"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
      {"{a:1}", "key must be a string at line 1 column 2"},
      {"{\"a\":}", "expected value at line 1 column 6"},
      {"[tru]", "expected ident at line 1 column 5"},
      {"nul", "EOF while parsing a value at line 1 column 3"},
      {"True", "expected value at line 1 column 1"},
      {"[1] x", "trailing characters at line 1 column 5"},
      {"{}\n\n}", "trailing characters at line 3 column 1"},
      {"1 2", "trailing characters at line 1 column 3"},
      {"\xc2\xa0" "1", "expected value at line 1 column 1"},
      {"\f1", "expected value at line 1 column 1"},
      {"[1]\v", "trailing characters at line 1 column 4"},
      // Numbers.
      {"-", "invalid number at line 1 column 1"},
      {"[-a]", "invalid number at line 1 column 3"},
      {"[01]", "invalid number at line 1 column 3"},
      {"-012", "invalid number at line 1 column 3"},
      {"[1.]", "invalid number at line 1 column 4"},
      {"[1.e5]", "invalid number at line 1 column 4"},
      {"[1e]", "invalid number at line 1 column 4"},
      {"[1e+]", "invalid number at line 1 column 5"},
      {"[-.5]", "invalid number at line 1 column 3"},
      {"[.5]", "expected value at line 1 column 2"},
      {"[+1]", "expected value at line 1 column 2"},
      {"[1e400]", "number out of range at line 1 column 6"},
      {"[\n -1.5e99999999999999999999 ]", "number out of range at line 2 column 26"},
      {"1" "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000",
       "number out of range at line 1 column 409"},
      // Strings.
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      {"[\"a\tb\"]", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 4"},
      {"{\"k\":\n\"line\nbreak\"}", "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 6"},
      {"\"x\\'y\"", "invalid escape at line 1 column 4"},
      {"\"\\x41\"", "invalid escape at line 1 column 3"},
      {"\"\\u12G4\"", "invalid escape at line 1 column 6"},
      {"\"\\", "EOF while parsing a string at line 1 column 2"},
      {"\"\\u12", "EOF while parsing a string at line 1 column 5"},
      {"\"\\uDC00\"", "lone leading surrogate in hex escape at line 1 column 7"},
      {"\"\\uD800\"", "unexpected end of hex escape at line 1 column 8"},
      {"\"\\uD800x\"", "unexpected end of hex escape at line 1 column 8"},
      {"\"\\uD800\\n\"", "unexpected end of hex escape at line 1 column 9"},
      {"\"\\uD800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
      {"\"\\uD800\\uD800\"", "lone leading surrogate in hex escape at line 1 column 13"},
      {"\"\\uD800", "EOF while parsing a string at line 1 column 7"},
      {"\"\\uD800\\", "EOF while parsing a string at line 1 column 8"},
      // Invalid UTF-8 never reaches the reader through the entry points; it is still refused.
      {"\"a\xff\"", "invalid UTF-8 at line 1 column 3"},
      {"\"\xc0\xaf\"", "invalid UTF-8 at line 1 column 2"},
      {"\"\xed\xa0\x80\"", "invalid UTF-8 at line 1 column 2"},
      {"\"\xf4\x90\x80\x80\"", "invalid UTF-8 at line 1 column 2"},
      {"\"\xe2\x82\"", "invalid UTF-8 at line 1 column 2"},
  };
  for (const Case& c : cases) {
    INFO("input: " << c.input);
    CHECK(read_error(c.input) == c.display);
  }
}

// Depth 127 is the last one accepted. The error is raised at the opening bracket that goes one too
// deep, so its column can be computed from the text.
TEST_CASE("reader allows 127 levels of nesting and refuses the 128th bracket") {
  CHECK(read_json(nested_arrays(127)).ok());
  CHECK(read_error(nested_arrays(128)) == "recursion limit exceeded at line 1 column 128");

  std::string objects;
  for (int i = 0; i < 127; ++i) objects += "{\"k\":";
  std::string deep_objects = objects + "1" + std::string(127, '}');
  CHECK(read_json(deep_objects).ok());
  // Each prefix {"k": is 5 bytes long, so 127 of them take 635 columns and the extra bracket
  // stands at 636.
  CHECK(read_error(objects + "[]" + std::string(127, '}')) == "recursion limit exceeded at line 1 column 636");

  // Arrays and objects count together.
  std::string mixed;
  // Each round opens two levels in 6 bytes. Level 128 is the brace of round 64, at column 63 * 6 +
  // 2 = 380. The text is left unclosed, which doesn't matter because the limit is hit first.
  for (int i = 0; i < 64; ++i) mixed += "[{\"k\":";
  CHECK(read_error(mixed) == "recursion limit exceeded at line 1 column 380");
}

// The depth limit has to end the read early, whatever the length of the input. In the second text
// level 128 is the inner bracket of round 64, so the column is 64 * 6 = 384.
TEST_CASE("a million opening brackets end in an error, not a crash") {
  CHECK(read_error(std::string(1000000, '[')) == "recursion limit exceeded at line 1 column 128");
  std::string open_objects;
  for (int i = 0; i < 200000; ++i) open_objects += "{\"a\":[";
  CHECK(read_error(open_objects) == "recursion limit exceeded at line 1 column 384");
}

// Each kind puts its own prefix before the message; for a reader error the line and column are
// carried through unchanged.
TEST_CASE("repair error display names its kind") {
  CHECK(RepairError::io(kInvalidUtf8Message).display() == "IO error: stream did not contain valid UTF-8");
  auto r = read_json("[1,\n]");
  REQUIRE_FALSE(r.ok());
  CHECK(RepairError::reader(r.error()).display() == "JSON parse error: trailing comma at line 2 column 1");
}

// Sequences are moved along the text so that they end before, straddle or begin at multiples of
// 16, 32 and 64. A scan that works in blocks must give the same answer for each placement.
TEST_CASE("UTF-8 in strings on either side of the wide kernels' block edges: kept as read, or refused at its byte") {
  struct Case {
    const char* bytes;
    std::size_t bad_at;  // offset of the refused byte in `bytes`, or npos when valid
  };
  constexpr std::size_t kValid = std::string::npos;
  const Case cases[] = {
      {"\xC3\xA9", kValid},      {"\xE6\x97\xA5", kValid}, {"\xF0\x9F\x98\x80", kValid},
      {"\xC3\x41", 0},           {"\xE2\x82\x41", 0},      {"\xED\xA0\x80", 0},
      {"\x80", 0},               {"\xFF", 0},              {"a\xF4\x90\x80\x80", 1},
  };
  for (const Case& c : cases) {
    const std::string bytes = c.bytes;
    // The string's content starts at offset 2, after the bracket and quote. A pad of 30 thus puts
    // the sequence at offset 32 of the text, while 32 puts it at offset 32 of the content. Pads of
    // 29 and 31 make it cross those edges.
    for (std::size_t pad : {0, 1, 14, 15, 29, 30, 31, 32, 62, 63}) {
      const std::string content = std::string(pad, 'x') + bytes;
      const std::string text = "[\"" + content + "\", 1]";
      INFO("case of " << bytes.size() << " bytes after " << pad);
      if (c.bad_at == kValid) {
        const JsonValue v = read_ok(text);
        CHECK(v.as_array()[0].as_string() == content);
      } else {
        // Two bytes of [" come first, then the padding and the offset within the sequence, plus
        // one because columns start at 1. A pad of 14 with bad_at 1 gives column 18.
        const std::size_t column = 2 + pad + c.bad_at + 1;
        CHECK(read_error(text) == "invalid UTF-8 at line 1 column " + std::to_string(column));
      }
    }
  }
}
