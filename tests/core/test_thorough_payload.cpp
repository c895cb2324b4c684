// The thorough repair's reading of a whole reply: where the value is (fences,
// prose, escaped documents), replies without JSON, valid JSON left alone,
// and the choice of mode.
#include "thorough_cases.h"

#include <string>

using thorough_test::check_cases;
using thorough_test::outcome;
using thorough_test::thorough;

TEST_CASE("thorough: a document written as an escaped string is unescaped") {
  check_cases({
      {R"({\"a\": 1})", R"({"a":1})"},
      {R"([{\"a\": \"x \\\"q\\\" y\"}])", R"([{"a":"x \"q\" y"}])"},
      {R"({\n  \"a\": 1,\n  \"b\": [true]\n})", R"({"a":1,"b":[true]})"},
      {R"("{\"a\": 1,})", R"({"a":1})"},
      // An escaped quote inside an ordinary string's text is no such thing.
      {R"({'size': '27\" Monitor', 'n': 1,})", R"({"n":1,"size":"27\" Monitor"})"},
  });
}

TEST_CASE("thorough: a reply that holds no JSON is an error of its own") {
  check_cases({
      {"I'm sorry, but I can't help with that.", "No JSON value found in the reply"},
      {"", "No JSON value found in the reply"},
      {" \t\n\u3000 ", "No JSON value found in the reply"},
      {"Sorry [I cannot] do that.", "No JSON value found in the reply"},
      {"The answer is 42 apples.", "No JSON value found in the reply"},
      {"```json\n```", "No JSON value found in the reply"},
      {"// nothing here", "No JSON value found in the reply"},
  });
  const auto result = mendora_test::repair_text("no json", thorough(true));
  REQUIRE_FALSE(result.ok());
  CHECK(result.error().kind == mendora::RepairError::Kind::NoValue);
}

TEST_CASE("thorough: members written without their braces are one object") {
  check_cases({
      {"\"name\": \"Ann\", \"tags\": [\"a\"]", R"({"name":"Ann","tags":["a"]})"},
      {"\"a\": 1,\n\"b\": {\"c\": 2}\n", R"({"a":1,"b":{"c":2}})"},
      {"```json\n\"a\": 1\n```", R"({"a":1})"},
  });
}

TEST_CASE("thorough: a lone scalar is a value") {
  check_cases({
      {"'hello'", R"("hello")"},
      {"True", "true"},
      {" None ", "null"},
      {"42 // the answer", "42"},
      {".5", "0.5"},
      {"\u201cquoted\u201d", R"("quoted")"},
  });
}

TEST_CASE("thorough: the value is found past fences and prose") {
  check_cases({
      {"Here you go:\n```json\n{\"a\": 1,}\n```\nThanks", R"({"a":1})"},
      {"```JSON\n[1, 2,]\n```", "[1,2]"},
      {"```\n{'a': 1}\n```", R"({"a":1})"},
      {"```python\nprint(1)\n```\n```json\n{\"a\": 1}\n```", R"({"a":1})"},
      {"```json\n{\"a\": 1", R"({"a":1})"},
      {"See [the docs] for this: {\"a\": 1}", R"({"a":1})"},
      {"[see below] {'a': 1}", R"({"a":1})"},
      // A fence inside the JSON's strings is text.
      {"{\"code\": \"```js\nx\n```\", }", R"({"code":"```js\nx\n```"})"},
  });
}

TEST_CASE("thorough: valid JSON is returned untouched in both modes") {
  for (const std::string json : {"{\"a\": [1, 2.5, \"x\"]}", "[]", "\"text\"", "42", "null", " {\"a\": \"\\u00e9\"} "}) {
    CAPTURE(json);
    const auto strict = mendora::read_json(json);
    REQUIRE(strict.ok());
    for (auto mode : {mendora::RepairMode::standard, mendora::RepairMode::thorough}) {
      mendora::RepairOptions options;
      options.mode = mode;
      const auto repaired = mendora_test::repair_text(json, options);
      REQUIRE(repaired.ok());
      CHECK(repaired.value() == strict.value());
    }
  }
}

TEST_CASE("thorough: the mode decides the repair; standard stays as it was") {
  const std::vector<std::pair<std::string, std::string>> standard_outcomes = {
      {"{\"zip\": 02139, \"n\": 1}", R"({"n":1,"unknown":2139,"zip":0})"},
      {"", "{}"},
      {"I'm sorry, but I can't help with that.", R"("I'm sorry")"},
  };
  for (const auto& [reply, expected] : standard_outcomes) {
    CAPTURE(reply);
    CHECK(outcome(mendora_test::repair_text(reply, mendora::RepairOptions{})) == expected);
  }
}

TEST_CASE("thorough: nesting beyond the reader's limit fails as in standard mode") {
  const std::string deep(200, '[');
  const auto result = mendora_test::repair_text(deep, thorough(true));
  REQUIRE_FALSE(result.ok());
  CHECK(result.error().reader_error.message == "recursion limit exceeded");
  const std::string merged = "{\"a\": 1 " + std::string(100000, '{') + "\"b\": 2}";
  CHECK(outcome(mendora_test::repair_text(merged, thorough(true))) == R"({"a":1,"b":2})");
}
