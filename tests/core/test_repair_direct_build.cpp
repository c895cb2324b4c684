// The repair parser building the document directly must make exactly the
// document that the strict read of its repaired text makes: every node
// (kinds, number kinds and bits, decoded strings, member-order tables), with
// ensure_ascii on and off. Where it cannot be sure of that it gives up, and
// only where that read fails; the whole repair then reports what the read
// of the text reports.
#include <doctest/doctest.h>

#include <string>
#include <vector>

#include "repair/driver.h"
#include "repair/json/json_reader.h"
#include "repair/json/json_writer.h"
#include "repair/standard/parser.h"
#include "document_dump.h"
#include "repair_for_tests.h"
#include "repeated_text.h"

using namespace mendora;
using mendora_test::repeat;

namespace {

std::string compact(const JsonDocument& document) {
  const TextBuffer text = to_json_text(document);
  return std::string(text.data(), text.size());
}

// The outcome of a whole repair as the tests compare it.
std::string outcome(const RepairDocumentResult& result) {
  return result.ok() ? compact(result.value()) : "error: " + result.error().display();
}

// The repair as it was before the direct build: the strict attempt, then the
// repaired text read back.
std::string text_road_outcome(std::string_view text, bool ensure_ascii) {
  // A blank text stands for an empty object.
  if (text.find_first_not_of(" \t\n\r") == std::string_view::npos) return "{}";
  auto strict = read_json_document(text);
  if (strict.ok()) return compact(strict.value());
  RepairOptions options;
  options.ensure_ascii = ensure_ascii;
  const std::string repaired = mendora_test::repaired_json_text(text, options);
  auto read = read_json_document(repaired, Utf8Check::AlreadyValid);
  if (!read.ok()) return "error: " + RepairError::from_read(read.error()).display();
  return compact(read.value());
}

struct Case {
  std::string input;
  bool builds;  // otherwise the build gives up, and the read of the text fails
};

const std::vector<Case>& cases() {
  static const std::vector<Case> table = {
      // Structure, literals, the comma repair, keys out of order and repeated.
      {"{a: 1, b: 'x'}", true},
      {"{\"b\": 1, \"a\": 2, \"b\": 3,}", true},
      {"[{z: 1, y: 2, z: 3}, {z: 4, y: 5, z: 6}, {y: 7, z: 8}]", true},
      {"{\"a\": 1 2 \"b\": 3}", true},
      {"[1 2, , 3,]", true},
      {"[True, none, undefined, FALSE, nul, Null]", true},
      {"", true},
      {"[", true},
      {"{", true},
      {"{\"a\"", true},
      {"{\"a\":", true},
      {"{:1}", true},
      {"[1 /* c */, 2] // end", true},
      {"[1, 2] /* open", true},
      // Escapes the reader decodes, and characters the repair escapes.
      {"[\"a\\\"b\\\\c\\/d\\b\\f\\n\\r\\t\"]", true},
      {"['\\u00e9\\u4E2D\\u0000']", true},
      {"[\"\\uD83D\\uDE00\", '\\ud83d\\ude00']", true},
      {"['it\"s', \"it's\"]", true},
      {"['abcdefghijklmnopqrstuvwxyz\x7f" "abcdefghijklmnopqrstuvwxyz \xc3\xa9\xc3\xa9']", true},
      {"[a\"b\\c, d\\\"e]", true},
      {"['abc\\\"'", true},
      // Non-ASCII text, quoted and bare, with Unicode blanks inside.
      {"['h\xc3\xa9llo \xe4\xb8\xad\xe6\x96\x87 \xf0\x9f\x98\x80']", true},
      {"[h\xc3\xa9llo w\xc3\xb6rld, \xf0\x9f\x98\x80]", true},
      {"[a\xc2\xa0" "b, c\xe3\x80\x80 d]", true},
      {"{cl\xc3\xa9: 'v\xc3\xa4lue', \xc3\xa4: 1}", true},
      // Numbers at the edges of their kinds, and texts that only look like
      // numbers.
      {"[0, -0, 1.5, 1., -1e5, 1E+2, 2e-3, 0.0]", true},
      {"[18446744073709551615, 18446744073709551616, -9223372036854775808, -9223372036854775809]", true},
      {"[1e308, 1.7976931348623157e308, 4.9e-324, 1e-400, 2.2250738585072014e-308]", true},
      {"[0.1234567890123456789012, 123456789012345678901234567890, 9007199254740993]", true},
      {"[01, 00.5, -01, 1.2.3]", true},
      {"[12abc, 1e5x, 1e, 1e+, -, 3-4, 1_000]", true},
      // A number is read where it stands, in one pass, unless what follows it
      // makes the rule change or refuse it: every byte after each kind of
      // number text, and texts out of range that the rule makes words.
      {"[1\xc3\xa9, 2\xe2\x82\xac, 3\xc2\xa0, 4_, 5-6, 7.5x, 7.5_, 7.5-1, 8e5-2, 8e5_, 8E5\xc3\xa9, 8e5\xe2\x82\xac, 9e5.5]", true},
      {"{a: 1x, b: -2e3y, c: -0.0e0, d: 0e0, e: 5E-1}", true},
      {"[1e309x, -1e999_, 1e-400x, 1e400e5, 18446744073709551616a, 1e99999999999999999999z]", true},
      {"[-0x10, 0b1, 1.5E+, 2e-, 3.e4, -5.]", true},
      {"[1e-400, -1e-400, 0.0000000000000000000000000001e-300, 123456789012345678901234567890e-29]", true},
      {"123", true},
      {"-4.5e-6", true},
      {"-", true},
      {"[7", true},
      {"{a: 1e5", true},
      {"1.7976931348623158e308", true},
      {"[1.7976931348623159e308]", false},
      {"[1e309-]", true},
      {"[1e309 -]", false},
      // What the final read refuses: the build gives up.
      {"['\\x']", false},
      {"['\\u12']", false},
      {"['\\uD800']", false},
      {"['\\uDC00']", false},
      {"['\\uD800\\u0041']", false},
      {"['\\uD800x']", false},
      {"['\\\xc3\xa9']", false},
      {"[\"abc\\", false},
      {"[\"a\nb\"]", false},
      {"['a\x01" "b']", false},
      // Long enough for the scan of 16 bytes at a time to meet the control
      // character, and the same without it.
      {"['abcdefghijklmnopqrstuvwxyz\x1f" "abc']", false},
      {"[\"abcdefghijklmnopqrstuvwxyz\n\"]", false},
      {"[a\tb]", false},
      {"[a\x01]", false},
      {"hello world\n", false},
      {"[1e400]", false},
      {"[-1e999, 2]", false},
      {"[-.5]", false},
      {"[-e5]", false},
      {"[1, /* c */ ]", false},
      {"[1, // c", false},
      {"{\"a\": 1, /* c */ }", false},
      {"{a: 1, , b: 2,, }", false},
      {repeat("[", 128), false},
      {repeat("{a: ", 200), false},
      {"['\\x', " + repeat("[", 1000), false},
  };
  return table;
}

}  // namespace

TEST_CASE("the directly built document is the one the read of the repaired text makes") {
  for (const Case& c : cases()) {
    for (const bool ensure_ascii : {true, false}) {
      CAPTURE(c.input);
      CAPTURE(ensure_ascii);
      const std::string text = mendora_test::repair_to_text(c.input, ensure_ascii);
      auto read = read_json_document(text, Utf8Check::AlreadyValid);
      JsonDocument direct;
      const DocumentBuild build = repair_to_document(c.input, direct);
      CHECK((build == DocumentBuild::Built) == c.builds);
      if (build == DocumentBuild::Built) {
        REQUIRE(read.ok());
        CHECK(mendora_test::node_dump(direct) == mendora_test::node_dump(read.value()));
        CHECK(compact(direct) == compact(read.value()));
      } else {
        CHECK_FALSE(read.ok());
      }
    }
  }
}

TEST_CASE("the whole repair gives what the strict attempt and the read of the repaired text give") {
  std::vector<std::string> inputs;
  for (const Case& c : cases()) inputs.push_back(c.input);
  // The payload is cut from prose and fences before the repair.
  for (const std::string& payload : {"{a: 1, b: [1, 2,]}", "['x\\u']", "[1e400]"}) {
    inputs.push_back("Here it is: " + payload + " Done.");
    inputs.push_back("```json\n" + payload + "\n```\nThat's all.");
  }
  for (const std::string& input : inputs) {
    for (const bool ensure_ascii : {true, false}) {
      CAPTURE(input);
      CAPTURE(ensure_ascii);
      RepairOptions options;
      options.ensure_ascii = ensure_ascii;
      CHECK(outcome(repair_text_document(input, options)) == text_road_outcome(input, ensure_ascii));
    }
  }
}
