// The thorough repair's string rules, one table each: control characters,
// strings cut at their line, bare quotes inside strings, missing quotes,
// escapes JSON does not define, typographic quotes and joined strings.
#include "thorough_cases.h"

using thorough_test::check_cases;

TEST_CASE("thorough: raw control characters inside strings are escaped") {
  check_cases({
      {"{\"answer\": \"Line one\nLine two\", \"n\": 1}", R"({"answer":"Line one\nLine two","n":1})"},
      {"{\"a\": \"tab\there\", \"b\": \"cr\rlf\"}", R"({"a":"tab\there","b":"cr\rlf"})"},
      {"[\"bell\x07 and escape\x1b\"]", R"(["bell\u0007 and escape\u001b"])"},
      {"{\"poem\": \"roses\n\nviolets\n  sugar\"}", R"({"poem":"roses\n\nviolets\n  sugar"})"},
      {"['one\ntwo']", R"(["one\ntwo"])"},
  });
}

TEST_CASE("thorough: a string that never closes ends with its line when the next line goes on") {
  check_cases({
      {"{\"a\": \"x\n\"b\": 2}", R"({"a":"x","b":2})"},
      {"{\"a\": \"x,\n  \"b\": 2}", R"({"a":"x","b":2})"},
      {"{\"a\": \"x  \n}", R"({"a":"x"})"},
      {"[\"abc\n\"def\"]", R"(["abc","def"])"},
      {"{\"a\": [\"x\n]}", R"({"a":["x"]})"},
      {"{\"a\": \"first,\n  b: 2}", R"({"a":"first","b":2})"},
      // The line break belongs to the text when the next line closes it.
      {"{\"a\": \"x\n\", \"b\": 2}", R"({"a":"x\n","b":2})"},
      // Cut off mid-string: the text is kept.
      {"{\"a\": \"cut off here", R"({"a":"cut off here"})"},
      {"[\"one\", \"tw", R"(["one","tw"])"},
  });
}

TEST_CASE("thorough: bare double quotes inside a string stay characters unless what follows closes it") {
  check_cases({
      {R"({"quote": "He said "yes" loudly", "n": 1})", R"({"n":1,"quote":"He said \"yes\" loudly"})"},
      {R"({"title": "The "Best" one"})", R"({"title":"The \"Best\" one"})"},
      {R"(["a "b" c", "d"])", R"(["a \"b\" c","d"])"},
      {R"({"size": "27" Monitor", "n": 2})", R"({"n":2,"size":"27\" Monitor"})"},
      {R"({"size": "13"", "n": 2})", R"({"n":2,"size":"13\""})"},
      // A quote before , } ] : or the end closes the string.
      {R"({"a": "x", "b": "y"})", R"({"a":"x","b":"y"})"},
      {R"({"a": "x" "b": "y"})", R"({"a":"x","b":"y"})"},
      {R"(["x"])", R"(["x"])"},
      {R"({'it': 'it's fine'})", R"({"it":"it's fine"})"},
  });
}

TEST_CASE("thorough: a missing end or start quote") {
  check_cases({
      {R"({"name": "Ann, "age": 41})", R"({"age":41,"name":"Ann"})"},
      {R"({"a": "x, "b": "y", "c": 3})", R"({"a":"x","b":"y","c":3})"},
      {R"({city": "Oslo"})", R"({"city":"Oslo"})"},
      {R"({"city": Oslo"})", R"({"city":"Oslo"})"},
      {R"({"a": "x, b": 2})", R"({"a":"x","b":2})"},
      {R"(["a, "b", "c"])", R"(["a","b","c"])"},
      {R"({"name": "Ann", age": 41})", R"({"age":41,"name":"Ann"})"},
  });
}

TEST_CASE("thorough: escapes JSON does not define become the character itself") {
  check_cases({
      {R"({"text": "it\'s fine"})", R"({"text":"it's fine"})"},
      {R"(["\a\x\$"])", R"(["ax$"])"},
      {R"(["keep \" \\ \/ \b \f \n \r \t \u00e9"])", R"(["keep \" \\ / \b \f \n \r \t é"])"},
      {R"(["pair \ud83d\ude00"])", R"(["pair 😀"])"},
      {R"(["lone \ud83d here", "\udc00"])", R"(["lone � here","�"])"},
      {R"(["short \u12 escape"])", R"(["short u12 escape"])"},
      // Cut inside a \u escape: the partial escape is dropped.
      {R"({"a": "caf\u00e)", R"({"a":"caf"})"},
      {R"({"a": "x\)", R"({"a":"x"})"},
      {R"({"a": "x\ud83d\ude)", R"({"a":"x"})"},
  });
}

TEST_CASE("thorough: typographic quotes as delimiters are quotes, inside strings characters") {
  check_cases({
      {"{\u201cname\u201d: \u201cAnn\u201d}", R"({"name":"Ann"})"},
      {"{\u2018name\u2019: \u2018Ann\u2019}", R"({"name":"Ann"})"},
      {"{\"q\": \"say \u201chi\u201d\"}", "{\"q\":\"say \u201chi\u201d\"}"},
      {"[\u2018it\u2019s\u2019]", "[\"it\u2019s\"]"},
      {"{\u201ca\u201d: 1, \"b\": \u201cmixed\"}", R"({"a":1,"b":"mixed"})"},
  });
}

TEST_CASE("thorough: strings joined with + are one string") {
  check_cases({
      {R"({"s": "ab" + "cd"})", R"({"s":"abcd"})"},
      {"{\"s\": \"ab\" +\n  \"cd\" + 'ef', \"n\": 1}", R"({"n":1,"s":"abcdef"})"},
      {R"(["x" + "y", "z"])", R"(["xy","z"])"},
  });
}
