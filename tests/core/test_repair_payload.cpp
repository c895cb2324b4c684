// Payload preparation: which part of the text reaches the repair parser after
// the code fence cut and the start-of-payload search.
#include <doctest/doctest.h>

#include <string>
#include <vector>

#include "repair/payload.h"

using namespace mendora;

namespace {

// Applies the two payload steps in order: the fence is cut first, then find_payload_start searches
// what is left. Its result is an offset into the cut text, so the substring must be taken from
// there and not from the input. Nothing is repaired, which is why text after the payload stays in
// the expected strings.
std::string payload_of(std::string_view text) {
  const std::string_view cut = cut_code_fence(text);
  return std::string(cut.substr(find_payload_start(cut)));
}

struct Case {
  std::string input;
  std::string payload;
};

void check_all(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    CAPTURE(c.input);
    CHECK(payload_of(c.input) == c.payload);
  }
}

}  // namespace

// The cut ends at the last closing fence, so two fenced blocks come out as one piece with the
// prose between them. With four backticks the last three count as the fence and one is left over.
TEST_CASE("a json code fence cuts the text down to its content") {
  check_all({
      {"```json\n{\"a\": 1}\n```", "{\"a\": 1}\n"},
      {"Sure!\n```json\n[1]\n```\nBye", "[1]\n"},
      {"```json[1]```", "[1]"},
      {"```json\n{\"a\": 1}\n", "{\"a\": 1}\n"},  // no closing fence: prose skipped
      {"```json```", "json```"},                   // the closing fence abuts
      {"```json`", "json`"},
      {"```\n[1]\n```", "[1]\n```"},               // no json: left for the prose skip
      {"```JSON\n[1]\n```", "[1]\n```"},
      {"```json\n[1]\n```\ntext\n```json\n[2]\n```", "[1]\n```\ntext\n```json\n[2]\n"},
      {"{\"a\": 1} ```json [2] ```", "[2] "},
      {"````json\n[1]\n````", "[1]\n`"},
  });
}

TEST_CASE("the payload starts at the first bracket, else at what can begin a value") {
  check_all({
      {"Here is the result: {\"a\": 1} Hope this helps!", "{\"a\": 1} Hope this helps!"},
      {"Voil\xc3\xa0 le r\xc3\xa9sultat : {\"a\": 1}", "{\"a\": 1}"},
      {"\xe3\x80\x80\xf0\x9f\x98\x80 [1]", "[1]"},
      {"]} {\"a\": 1}", "{\"a\": 1}"},
      {"1, [2]", "[2]"},
      {"'x' {a} [b]", "{a} [b]"},
      {"x [a] {b}", "[a] {b}"},
      {"\"abc\"def", "\"abc\"def"},
      {"hello world", "hello world"},
      {"  ?? -5", "-5"},
      {"\xc2\xa0\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9"},
      {"!!!", ""},
      {"", ""},
  });
}

TEST_CASE("the first bracket is found however far into the text it lies") {
  const std::string prose(5000, 'x');
  // A bracket at the very start wins over one 5,000 characters later. Without a bracket the search
  // goes back to the first letter, and so returns the whole text.
  check_all({
      {prose + "[1]", "[1]"},
      {prose + "{a} [b]", "{a} [b]"},
      {"[" + prose + "{", "[" + prose + "{"},
      {prose + "\xc3\xa9 1", prose + "\xc3\xa9 1"},
  });
}
