// Payload preparation: which part of the text reaches the repair parser after
// the code fence cut and the start-of-payload search.
#include <doctest/doctest.h>

#include <string>
#include <vector>

#include "repair/payload.h"
#include "repair/utf8.h"

using namespace mendora;

namespace {

std::string payload_of(std::string_view utf8) {
  const std::vector<char32_t> text = decode_utf8(utf8);
  const std::u32string_view cut = cut_code_fence(std::u32string_view(text.data(), text.size()));
  std::string out;
  for (char32_t c : cut.substr(find_payload_start(cut))) append_utf8(out, c);
  return out;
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
