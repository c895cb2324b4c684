// The thorough repair's reading of a whole reply: where the value is (fences,
// prose, reasoning blocks, template turns, wrapper tags, escaped and twice
// encoded documents), what follows it, replies without JSON, valid JSON left
// alone, and the choice of mode.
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

TEST_CASE("thorough: a code block that holds JSON wins over brackets and braces in the prose around it") {
  check_cases({
      {"Items [1-3]:\n```json\n{\"id\": 1}\n```", "{\"id\":1}"},
      {"Return it in the format {key: value}. Here it is:\n\n```json\n{\"name\": \"Ann\", \"age\": 41}\n```", "{\"age\":41,\"name\":\"Ann\"}"},
      {"Here is the list of [3] items:\n```\n[{\"id\": 1}, {\"id\": 2}]\n```\nLet me know!", "[{\"id\":1},{\"id\":2}]"},
      {"### Result\n- [x] validated\n- [ ] reviewed\n\n```json\n{\"ok\": true,}\n```", "{\"ok\":true}"},
      {"Based on the sources [1][2], here is the JSON:\n```json\n{\"summary\": \"ok\"}\n```", "{\"summary\":\"ok\"}"},
      {"I'll return an object like {\"name\": string}:\n```json\n{\"name\": \"x\"}\n```", "{\"name\":\"x\"}"},
      {"```python\nimport json\nprint(json.dumps(data))\n```\n\nOutput:\n```\n{\"a\": 1}\n```", "{\"a\":1}"},
      {"```yaml\nname: x\n```\nAs JSON:\n```\n{\"name\": \"x\"}\n```", "{\"name\":\"x\"}"},
      {"```json\n{\"a\": 1}\n```\n```json\n{\"a\": 2}\n```", "{\"a\":1}"},
      {"1. Step one\n   ```json\n   {\"a\": 1}\n   ```\n2. Done", "{\"a\":1}"},
      {"```json\n{\"a\": 1}```", "{\"a\":1}"},
      {"Here you go:\n```json\n{\"a\": 1, \"b\": 2}\nLet me know if you need anything else!", "{\"a\":1,\"b\":2}"},
      {"```python\n{'a': 1, 'b': None}\n```", "{\"a\":1,\"b\":null}"},
      {"```\n1. Call the API\n```\n{\"a\": 1}", "{\"a\":1}"},
  });
}

TEST_CASE("thorough: three backticks inside a value's strings are text, not a code block") {
  check_cases({
      {"{\"code\": \"```js\\nx\\n```\", }", "{\"code\":\"```js\\nx\\n```\"}"},
      {"Here:\n```json\n{\"md\": \"use ```python\\nx = 1\\n``` to run\"}\n```", "{\"md\":\"use ```python\\nx = 1\\n``` to run\"}"},
      {"Here: {\"example\": \"```json\\n{}\\n```\", \"n\": 1,}", "{\"example\":\"```json\\n{}\\n```\",\"n\":1}"},
      // A code block inside a fenced value's string, its lines raw: the
      // value goes on to the fence after its end.
      {"Here:\n```json\n{\"answer\": \"Code:\n```python\nprint(1)\n```\nDone.\", \"n\": 1}\n```",
       "{\"answer\":\"Code:\\n```python\\nprint(1)\\n```\\nDone.\",\"n\":1}"},
      {"```json\n{\"answer\": \"Use:\n```\nx\n```\n\", \"n\": 1}\n```\nThanks",
       "{\"answer\":\"Use:\\n```\\nx\\n```\\n\",\"n\":1}"},
  });
}

TEST_CASE("thorough: an inline code span ends a value that never closes inside it") {
  check_cases({
      {"Could not parse LLM output: `{\"a\": 1`", "{\"a\":1}"},
      {"Could not parse LLM output: `[1, 2` and more", "[1,2]"},
      {"The reply was `{\"md\": \"`x`\"}`.", "{\"md\":\"`x`\"}"},
  });
}

TEST_CASE("thorough: brackets in prose are no payload when a value that looks like JSON follows") {
  check_cases({
      {"Items [1-3]:\n{\"id\": 1}", "{\"id\":1}"},
      {"Use the format {key: value}. {\"a\": 1}", "{\"a\":1}"},
      {"Here is the data for user {id}:\n{\"id\": 7, \"name\": \"x\"}", "{\"id\":7,\"name\":\"x\"}"},
      {"According to [1], the answer is:\n{\"answer\": 42}", "{\"answer\":42}"},
      {"[1] Smith et al. 2020\n{\"a\": 1}", "{\"a\":1}"},
      {"- **name**: [string] the name\n- **age**: [int]\n\n{\"name\": \"x\", \"age\": 3}", "{\"age\":3,\"name\":\"x\"}"},
      {"See [docs](https://x.com/{id}) for details.\n{\"a\": 1}", "{\"a\":1}"},
      {"The set {1, 2, 3} has three elements. As JSON:\n{\"set\": [1, 2, 3]}", "{\"set\":[1,2,3]}"},
      {"Use {{name}} in the template. Output:\n{\"name\": \"x\"}", "{\"name\":\"x\"}"},
      {"The expected format is {\"name\": \"<name>\"}. Answer:\n{\"name\": \"Oslo\"}", "{\"name\":\"Oslo\"}"},
      {"[TOOL_CALLS] [{\"name\": \"f\", \"arguments\": {\"x\": 1}}]", "[{\"arguments\":{\"x\":1},\"name\":\"f\"}]"},
      {"The result is `{\"a\": 1}`.", "{\"a\":1}"},
  });
}

TEST_CASE("thorough: a value in prose that is the only one is still found") {
  check_cases({
      {"Here: {name: \"Ann\", tags: [\"a\", \"b\"]}", "{\"name\":\"Ann\",\"tags\":[\"a\",\"b\"]}"},
      {"Use {name: \"Ann\", tags: [\"a\"]} please", "{\"name\":\"Ann\",\"tags\":[\"a\"]}"},
      {"Output: [1, 2, 3]", "[1,2,3]"},
      {"Sure! [1 2 3]", "[1,2,3]"},
      {"[1, 2, 3] are the ids", "[1,2,3]"},
      {"Result: {\"a\": [1, 2], \"b\": null} (computed)", "{\"a\":[1,2],\"b\":null}"},
      {"[apple, banana, cherry]", "[\"apple\",\"banana\",\"cherry\"]"},
      {"[New York, Los Angeles]", "[\"New York\",\"Los Angeles\"]"},
      {"{name: Ann, age: 3}", "{\"age\":3,\"name\":\"Ann\"}"},
      {"Answer: [3]", "[3]"},
      {"{\n  # the values\n  \"a\": [1, {\"b\": 2}]}", "{\"a\":[1,{\"b\":2}]}"},
  });
}

TEST_CASE("thorough: reasoning blocks are not the reply") {
  check_cases({
      {"<think>need {id}</think>\n```json\n{\"id\": 1}\n```", "{\"id\":1}"},
      {"<think>\nThe user wants {id}. Maybe [1, 2]?\n</think>\n{\"id\": 5}", "{\"id\":5}"},
      {"<think>\nDraft: {\"draft\": 1}\n</think>\n\n{\"final\": 2}", "{\"final\":2}"},
      {"<think>\nOkay, the user wants the city.\n{\"city\": \"Paris\"}", "{\"city\":\"Paris\"}"},
      {"<think>\nThe user wants a list. I'll produce [\"a\", \"b\"]", "[\"a\",\"b\"]"},
      {"Okay, the user wants {name, age}. I should output [the object].\n</think>\n\n{\"name\": \"Al\"}", "{\"name\":\"Al\"}"},
      {"<reasoning>The schema needs [a, b]</reasoning>\n<answer>{\"a\": 1, \"b\": 2}</answer>", "{\"a\":1,\"b\":2}"},
      {"<thinking>\nI need {\"x\": ...}\n</thinking>\n```json\n{\"x\": 3}\n```", "{\"x\":3}"},
      {"<THINK>{maybe}</THINK>{\"a\": 1}", "{\"a\":1}"},
      {"<think>\n\n</think>\n\n```json\n{\"q\": 1}\n```", "{\"q\":1}"},
      {"<think>a</think>\n<think>{b}</think>\n[1]", "[1]"},
      {"<think>{\"a\": 1}</think>", "{\"a\":1}"},
  });
}

TEST_CASE("thorough: chat template tokens mark the model's answer") {
  check_cases({
      {"<|im_start|>assistant\n{\"a\": 1}<|im_end|>", "{\"a\":1}"},
      {"<|im_start|>assistant\n{\"a\": 1, \"b\": [1, 2<|im_end|>", "{\"a\":1,\"b\":[1,2]}"},
      {"<|start_header_id|>assistant<|end_header_id|>\n\n{\"answer\": \"yes\"}<|eot_id|>", "{\"answer\":\"yes\"}"},
      {"{\"name\": \"Ann\"<|eot_id|>", "{\"name\":\"Ann\"}"},
      {"{\"a\": \"text<|im_end|>", "{\"a\":\"text\"}"},
      {"<|im_start|>system\nReply as {\"k\": v}<|im_end|>\n<|im_start|>user\nGive [1]<|im_end|>\n<|im_start|>assistant\n{\"k\": 2}<|im_end|>", "{\"k\":2}"},
      {"{\"a\": 1}<|im_end|>\n<|im_start|>user\nThanks! Now {\"b\": 2}?<|im_end|>", "{\"a\":1}"},
      {"<|channel|>analysis<|message|>User wants {x}. Output {\"x\": 0}?<|end|><|start|>assistant<|channel|>final<|message|>{\"x\": 1}<|return|>", "{\"x\":1}"},
      {"<|assistant|>\n[1, 2, 3]<|end|>", "[1,2,3]"},
      {"<｜Assistant｜><think>\nok {x}\n</think>\n{\"x\": 1}<｜end▁of▁sentence｜>", "{\"x\":1}"},
      {"<start_of_turn>model\n```json\n{\"a\": 1}\n```<end_of_turn>", "{\"a\":1}"},
      {"<|python_tag|>{\"name\": \"search\"}<|eom_id|>", "{\"name\":\"search\"}"},
      {"true<|eot_id|>", "true"},
      // Tokens inside a string that goes on after them are its text.
      {"```json\n{\"prompt\": \"<|im_start|>user\\n{q}<|im_end|>\", \"n\": 1,}\n```",
       "{\"n\":1,\"prompt\":\"<|im_start|>user\\n{q}<|im_end|>\"}"},
      {"\"a\"<|im_start|>", "\"a\""},
  });
}

TEST_CASE("thorough: a wrapper tag around the payload bounds it") {
  check_cases({
      {"<json>{\"a\": 1}</json>", "{\"a\":1}"},
      {"<output>\n{\"a\": 1,\n \"b\": 2\n</output>", "{\"a\":1,\"b\":2}"},
      {"Here is the output:\n<output>\n[{\"a\": 1}, {\"a\": 2}\n</output>\nDone.", "[{\"a\":1},{\"a\":2}]"},
      {"<response>\n  <json>\n{\"nested\": true\n  </json>\n</response>", "{\"nested\":true}"},
      {"<answer>\n```json\n{\"a\": 1}\n```\n</answer>", "{\"a\":1}"},
      {"<result>{\"html\": \"<b>bold</b>\", \"n\": 1,}</result>", "{\"html\":\"<b>bold</b>\",\"n\":1}"},
      {"<json>\n{\"a\": \"x\"\n</json>", "{\"a\":\"x\"}"},
      {"<output format=\"json\">\n{\"a\": 1\n</output>", "{\"a\":1}"},
      {"<function=get_weather>{\"location\": \"Oslo\"</function>", "{\"location\":\"Oslo\"}"},
      {"<json>\"name\": \"x\"</json>", "{\"name\":\"x\"}"},
  });
}

TEST_CASE("thorough: text after a complete value is not merged into it") {
  check_cases({
      {"{\"a\": 1}\nINFO 2024-05-01 12:00:01 request done", "{\"a\":1}"},
      {"{\"a\": 1}\n[2024-05-01 10:00:00] INFO finished", "{\"a\":1}"},
      {"{\"a\": 1}\n{b} was omitted", "{\"a\":1}"},
      {"{\"result\": \"ok\"}\n{\"level\": \"info\", \"msg\": \"sent\"}", "{\"result\":\"ok\"}"},
      {"{\"answer\": 42}\n\nExplanation: 42 is {the answer}.", "{\"answer\":42}"},
      {"{\"a\": 1,}\n\nThis JSON has one key [a].", "{\"a\":1}"},
      {"{\"name\": \"x\"}\n\nHere is another example: {\"name\": \"y\"}", "{\"name\":\"x\"}"},
      {"[\"red\", \"green\"]\n\nThese are the two colours [from the image].", "[\"red\",\"green\"]"},
      {"{\"a\": 1}\n\n{Note: values are estimates}", "{\"a\":1}"},
  });
}

TEST_CASE("thorough: records of one kind in a row are one array") {
  check_cases({
      {"{\"id\": 1, \"v\": \"a\"}\n{\"id\": 2, \"v\": \"b\"}\n{\"id\": 3, \"v\": \"c\"}", "[{\"id\":1,\"v\":\"a\"},{\"id\":2,\"v\":\"b\"},{\"id\":3,\"v\":\"c\"}]"},
      {"{\"q\": \"a\", \"score\": 1},\n{\"q\": \"b\", \"score\": 2}", "[{\"q\":\"a\",\"score\":1},{\"q\":\"b\",\"score\":2}]"},
      {"{id: 1}\n{id: 2}", "[{\"id\":1},{\"id\":2}]"},
      {"{}\n{}", "[{},{}]"},
      {"[1, 2]\n[3, 4]", "[[1,2],[3,4]]"},
  });
}

TEST_CASE("thorough: a reply of prose in braces or brackets holds no value") {
  check_cases({
      {"{I'm sorry, I cannot do that.}", "No JSON value found in the reply"},
      {"[Sorry, I can't help with that request.]", "No JSON value found in the reply"},
      {"[I'm unable to comply with this request.]", "No JSON value found in the reply"},
      {"{I cannot comply with this request because it violates the policy}", "No JSON value found in the reply"},
      {"I'm sorry, but I can't help with {that}.", "No JSON value found in the reply"},
      {"{Sorry}", "No JSON value found in the reply"},
      {"As an AI language model, I cannot provide {personal data}.", "No JSON value found in the reply"},
      {"```\nI can't do that.\n```", "No JSON value found in the reply"},
      {"<think>The user asks for {secret}</think>\nI can't share that.", "No JSON value found in the reply"},
      {"Note: this is prose only.", "No JSON value found in the reply"},
      {"[Unable to process this request]", "No JSON value found in the reply"},
      // A number in brackets inside a sentence is a reference mark.
      {"I cannot provide that (see policy [3]).", "No JSON value found in the reply"},
  });
}

TEST_CASE("thorough: a document sent as one JSON string gives the document") {
  check_cases({
      {"\"{\\\"city\\\": \\\"Oslo\\\"}\"", "{\"city\":\"Oslo\"}"},
      {"```json\n\"{\\\"city\\\": \\\"Oslo\\\"}\"\n```", "{\"city\":\"Oslo\"}"},
      {"\"[{\\\"a\\\": 1}, {\\\"a\\\": 2}]\"", "[{\"a\":1},{\"a\":2}]"},
      {"\"{\\n  \\\"a\\\": true\\n}\"", "{\"a\":true}"},
      {"\"{\\\"a\\\": 1,}\"", "{\"a\":1}"},
      {"  \"[1, 2, 3]\"  ", "[1,2,3]"},
      {"Here you go: \"{\\\"city\\\": \\\"Oslo\\\"}\"", "{\"city\":\"Oslo\"}"},
      {"\"[citation needed]\"", "\"[citation needed]\""},
      {"\"{not json}\"", "\"{not json}\""},
      {"\"{name} is a placeholder\"", "\"{name} is a placeholder\""},
      {"{\"a\": \"{\\\"b\\\": 1}\"}", "{\"a\":\"{\\\"b\\\": 1}\"}"},
  });
}

TEST_CASE("thorough: members that lost their opening brace or first quote are one object") {
  check_cases({
      {"name\": \"x\"}", "{\"name\":\"x\"}"},
      {"\"name\": \"x\"}", "{\"name\":\"x\"}"},
      {"name\": \"x\", \"age\": 3}", "{\"age\":3,\"name\":\"x\"}"},
      {"name': 'x'}", "{\"name\":\"x\"}"},
      {"city\": \"Oslo\",\n\"temp\": 3\n}", "{\"city\":\"Oslo\",\"temp\":3}"},
      {"name: \"x\", age: 3}", "{\"age\":3,\"name\":\"x\"}"},
      {"{city\": \"Oslo\"}", "{\"city\":\"Oslo\"}"},
      {"\"a\": 1, \"b\": 2\n\nLet me know if you need anything else.", "{\"a\":1,\"b\":2}"},
      {"Answer: {\"a\": 1}", "{\"a\":1}"},
  });
}

TEST_CASE("thorough: template double braces are one brace") {
  check_cases({
      {"{{ \"a\": 1 }}", "{\"a\":1}"},
      {"{{\"a\": {{\"b\": 1}}}}", "{\"a\":{\"b\":1}}"},
      {"Output:\n{{\n  \"name\": \"x\",\n  \"tags\": [\"a\"]\n}}", "{\"name\":\"x\",\"tags\":[\"a\"]}"},
      {"[{{\"id\": 1}}, {{\"id\": 2}}]", "[{\"id\":1},{\"id\":2}]"},
      {"{{\"t\": \"{{ user }}\"}}", "{\"t\":\"{{ user }}\"}"},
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
