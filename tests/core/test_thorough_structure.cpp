// The thorough repair's structure rules, one table each: placeholders,
// comments, mismatched closers, keys without values, missing colons, wrong
// opening brackets, invisible blanks and escaped ones.
#include "thorough_cases.h"

using thorough_test::check_cases;

// Dots standing as an item or member vanish, and the 4 after the unseparated line of dots still
// counts as an item. After a colon they give null, because the key must keep a value.
TEST_CASE("thorough: placeholders in arrays and objects are dropped") {
  check_cases({
      {R"({"items": [{"id": 1}, {"id": 2}, ...]})", R"({"items":[{"id":1},{"id":2}]})"},
      {"[1, 2, \u2026]", "[1,2]"},
      {"[\n  1,\n  ...\n  4\n]", "[1,4]"},
      {R"({"a": 1, ..., "b": 2})", R"({"a":1,"b":2})"},
      {R"({"a": 1, ...})", R"({"a":1})"},
      {R"([...])", "[]"},
      {R"({"a": ...})", R"({"a":null})"},
      // Text that only begins with dots is kept.
      {R"(["...and more", "..."])", R"(["...and more","..."])"},
  });
}

// The position decides what a mark means: the // right after https: belongs to the value, while
// the one after a blank starts a comment. Likewise #fff in a value's place is text, not a comment.
TEST_CASE("thorough: comments stand wherever a blank may") {
  check_cases({
      {"{\"a\": 1, \"b\": 2, // the last one\n}", R"({"a":1,"b":2})"},
      {"[1, /* c */ ]", "[1]"},
      {"{\"a\" /* c */ : /* d */ 1 /* e */ /* f */}", R"({"a":1})"},
      {"{\n  # a note\n  \"a\": 1\n}", R"({"a":1})"},
      {"[1, // one\n 2 // two\n]", "[1,2]"},
      {"{\"color\": #fff}", R"({"color":"#fff"})"},
      {"{\"url\": https://x.org/a // a link\n}", R"({"url":"https://x.org/a"})"},
  });
}

// A wrong closer ends the innermost container, and what follows shows whether the outer one goes
// on: in {"a": [1, 2}, "b": 3} the brace ends only the list, so b joins the outer object. An
// opening brace after a member starts the next item when the object lies in a list, but is passed
// over in {"a": 1 {"b": 2}}.
TEST_CASE("thorough: mismatched and missing closers") {
  check_cases({
      {R"({"k": 7])", R"({"k":7})"},
      {R"([{"id": 1{"id": 2}])", R"([{"id":1},{"id":2}])"},
      {R"({"a": [1, 2})", R"({"a":[1,2]})"},
      {R"({"a": [1, 2}, "b": 3})", R"({"a":[1,2],"b":3})"},
      {R"([{"a": 1], 2])", R"([{"a":1},2])"},
      {R"([1, 2})", "[1,2]"},
      {R"([{"a": "x"{"a": "y"}])", R"([{"a":"x"},{"a":"y"}])"},
      {R"([{"a": true{"a": false}])", R"([{"a":true},{"a":false}])"},
      {"[{\"a\": 1,\n {\"a\": 2}]", R"([{"a":1},{"a":2}])"},
      {R"({"a": 1 {"b": 2}})", R"({"a":1,"b":2})"},
      {R"({"a": {"b": [1, {"c": 2)", R"({"a":{"b":[1,{"c":2}]}})"},
      // A stray closer in the outermost container, more items after it.
      {R"({"note": "see [2"], "n": 1})", R"({"n":1,"note":"see [2"})"},
      {R"([1, 2}, 3])", "[1,2,3]"},
  });
}

// The list [2, 3] has no key, so it is dropped. In the case with a line break, "b" has its own
// colon and is therefore a key, not the value of "a".
TEST_CASE("thorough: a key without a value gets null, and nothing is filed under an invented key") {
  check_cases({
      {R"({"note":})", R"({"note":null})"},
      {R"({"note": , "n": 1})", R"({"n":1,"note":null})"},
      {R"({"note"})", R"({"note":null})"},
      {R"({"a": 1, "b")", R"({"a":1,"b":null})"},
      {"{\"a\"\n\"b\": 2}", R"({"a":null,"b":2})"},
      {R"({"a": 1, [2, 3], "b": 4})", R"({"a":1,"b":4})"},
      {R"({"a": 1 : 2})", R"({"a":"1 : 2"})"},
  });
}

// Strict JSON takes none of these characters as whitespace. The trailing comma in the last reply
// makes it invalid JSON too, so that it needs a repair while its U+200B has to survive.
TEST_CASE("thorough: invisible characters between tokens are blanks") {
  check_cases({
      {"{\"a\":\u200b 1,\u2060 \"b\": 2}", R"({"a":1,"b":2})"},
      {"\ufeff{\"a\": 1}", R"({"a":1})"},
      {"[1,\u180e2,\u00a03]", "[1,2,3]"},
      // Inside a string they are text.
      {"{\"a\": \"x\u200by\", }", "{\"a\":\"x\u200by\"}"},
  });
}

// A string after a key is its value when no colon follows it, as with "Ann". The last two keys
// hold 10 and true right after an inner quote, which must not be taken for values with a missing
// colon.
TEST_CASE("thorough: a missing colon between a key and its value is restored") {
  check_cases({
      {R"({"a" 1, "b": 2})", R"({"a":1,"b":2})"},
      {R"({"name" "Ann", "age" 41})", R"({"age":41,"name":"Ann"})"},
      {R"({"ok" true, "list" [1, 2], "obj" {"x": null}, "d" -3.5})",
       R"({"d":-3.5,"list":[1,2],"obj":{"x":null},"ok":true})"},
      // Quotes inside a key stay characters.
      {R"({"the "best" one": 1})", R"({"the \"best\" one":1})"},
      {R"({"top "10" list": 1})", R"({"top \"10\" list":1})"},
      {R"({"it is "true" here": 1})", R"({"it is \"true\" here":1})"},
  });
}

// Only the first item decides: in ["a", "b": 1] a comma follows "a", so the list stays and the
// later colon merely separates two items. Either closer may end the object opened this way.
TEST_CASE("thorough: a bracket that opens a key and its colon opens an object") {
  check_cases({
      {R"([ "label": "cat", "box": [4, 8] })", R"({"box":[4,8],"label":"cat"})"},
      {R"({"objects": [["label": "cat", "score": 0.9], ["label": "dog", "score": 0.8]]})",
       R"({"objects":[{"label":"cat","score":0.9},{"label":"dog","score":0.8}]})"},
      {"[\n  \"name\": \"x\",\n  \"tags\": [\"a\"]\n]", R"({"name":"x","tags":["a"]})"},
      {R"([{"a": 1}, ["a": 2}])", R"([{"a":1},{"a":2}])"},
      // A list whose first item is not a key stays a list.
      {R"(["a", "b": 1])", R"(["a","b",1])"},
      {R"([["x", "y"], ["z"]])", R"([["x","y"],["z"]])"},
  });
}

// The raw literals hold a backslash and a letter here, not a real line break. The \n after hello
// ends the value since a key follows, whereas the \t and \n in C:\temp\new stay path text.
TEST_CASE("thorough: escaped line breaks and Markdown-escaped brackets between tokens") {
  check_cases({
      {R"({\n  "a": 1,\n  "b": [2, 3]\n})", R"({"a":1,"b":[2,3]})"},
      {R"({"a": "x",\n"b": "y\nz"}\n)", R"({"a":"x","b":"y\nz"})"},
      {R"([1,\t2,\r\n3])", "[1,2,3]"},
      {R"({"a": hello\n"b": 2})", R"({"a":"hello","b":2})"},
      {R"(\[{"a": 1}, {"a": 2}\])", R"([{"a":1},{"a":2}])"},
      // Inside values, backslashes are text.
      {R"({"a": C:\temp\new, "b": "\[x\]",})", R"({"a":"C:\\temp\\new","b":"\\[x\\]"})"},
  });
}
