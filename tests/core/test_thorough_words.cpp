// The thorough repair's number and unquoted-value rules, one table each.
#include "thorough_cases.h"

using thorough_test::check_cases;

// Values a number could not hold faithfully become strings: 02139 would lose its zero, and 1e400
// exceeds a double's range. Cut-off parts are trimmed back to the digits before them, so 2e+ gives
// 2, and a lone minus gives null.
TEST_CASE("thorough: numbers with leading zeros, bare points and cut-off parts") {
  check_cases({
      {R"({"zip": 02139, "n": 1})", R"({"n":1,"zip":"02139"})"},
      {"[007, -012, 0, 0.5]", R"(["007","-012",0,0.5])"},
      {"[.5, -.5, +5, 1.e3]", "[0.5,-0.5,5,1000.0]"},
      {"[2e, 1., -, 2e+, 1.5E]", "[2,1,null,2,1.5]"},
      {R"({"a": 2e, "b": 1., "c": -})", R"({"a":2,"b":1,"c":null})"},
      {"[1e400, -2E999]", R"(["1e400","-2E999"])"},
      {"[1 2 3]", "[1,2,3]"},
      {R"({"a": 1 "b": 2})", R"({"a":1,"b":2})"},
  });
}

// Blanks and colons stay inside an object's value, so 555 1234 is one text, though [1 2 3] above
// splits into three numbers. Literal words count only when they are the whole value: True is a
// boolean, true story is text. NaN has no JSON form and stays a string.
TEST_CASE("thorough: an unquoted value runs to the mark that ends a value where it stands") {
  check_cases({
      {R"({"when": 2024-10-18T18:35:22Z, "url": https://x.org/a?b=1})",
       R"({"url":"https://x.org/a?b=1","when":"2024-10-18T18:35:22Z"})"},
      {R"({"time": 12:30})", R"({"time":"12:30"})"},
      {R"([12:30, 13:45])", R"(["12:30","13:45"])"},
      {R"({"phone": 555 1234, "ok": True})", R"({"ok":true,"phone":"555 1234"})"},
      {R"({"status": in progress, "n": None})", R"({"n":null,"status":"in progress"})"},
      {"{\"a\": hello\n\"b\": 2}", R"({"a":"hello","b":2})"},
      {R"({"path": C:\temp\x})", R"({"path":"C:\\temp\\x"})"},
      {R"([True, FALSE, none, undefined, NaN, yes])", R"([true,false,null,null,"NaN","yes"])"},
      {R"({"a": true story})", R"({"a":"true story"})"},
      {R"({first name: Ann})", R"({"first name":"Ann"})"},
  });
}
