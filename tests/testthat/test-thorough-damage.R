# repair_json(repair = "thorough") on damage seen in real replies: code and
# JSON inside string values, quotes before closers, strings cut off before
# the reply's closers, typographic closing quotes, wrong opening brackets,
# missing colons, Python's triple quotes, escaped line breaks between tokens
# and backslashes JSON does not define. Each reply is checked as text, as
# objects and under schema("any"), against the compact text it must give.

test_that("thorough damage: code and JSON inside a string keep their braces, quotes and line breaks", {
  expect_thorough_table(
    c('{"css": ".btn {\n  color: red;\n}\n.card { margin: 0; }", "lang": "css"}',
      r"({"css":".btn {\n  color: red;\n}\n.card { margin: 0; }","lang":"css"})"),
    c('{"answer": "Use this:\n```json\n{"name": "Ann", "age": 41}\n```\nDone.", "ok": true}',
      r"({"answer":"Use this:\n```json\n{\"name\": \"Ann\", \"age\": 41}\n```\nDone.","ok":true})"),
    c(r"({"action_input": "```python\nprint("hello")\n```", "action": "Final Answer"})",
      r"({"action":"Final Answer","action_input":"```python\nprint(\"hello\")\n```"})"),
    c('{"review": "He said "great" product", "rating": 4}',
      r"({"rating":4,"review":"He said \"great\" product"})"),
    c('{"text": "see "docs"} for more", "n": 1}', r"({"n":1,"text":"see \"docs\"} for more"})"),
    # A string that lost its closing quote still ends where the structure goes on.
    c('{"a": "f(x) {", "b": {"c": 1}}', '{"a":"f(x) {","b":{"c":1}}'),
    c('[{"a": "x\n}, {"a": "y"}]', '[{"a":"x"},{"a":"y"}]')
  )
})

test_that("thorough damage: a string ends before the closers that end the reply", {
  expect_thorough_table(
    c("{\"items\": [{\"reason\": 'ok}]}", '{"items":[{"reason":"ok"}]}'),
    c('{"answer": "yes}', '{"answer":"yes"}'),
    c('{"a": "x]', '{"a":"x]"}')
  )
})

test_that("thorough damage: a typographic closing quote ends a string opened with a plain one", {
  expect_thorough_table(
    c('{"city": "Oslo\u201d, "n": 1}', '{"city":"Oslo","n":1}'),
    c('{"name": "Ann\u201d}', '{"name":"Ann"}'),
    c('{"q": "say \u201chi\u201d now", "n": 1}', '{"n":1,"q":"say \u201chi\u201d now"}')
  )
})

test_that("thorough damage: wrong opening brackets and missing colons", {
  expect_thorough_table(
    c('[ "label": "cat", "box": [4, 8] }', '{"box":[4,8],"label":"cat"}'),
    c('{"objects": [["label": "cat"], ["label": "dog"]]}', '{"objects":[{"label":"cat"},{"label":"dog"}]}'),
    c('["a", "b": 1]', '["a","b",1]'),
    c('{"a" 1, "b": 2}', '{"a":1,"b":2}'),
    c('{"name" "Ann", "ok" true, "tags" ["x"]}', '{"name":"Ann","ok":true,"tags":["x"]}'),
    c('{"the "best" one": 1}', r"({"the \"best\" one":1})")
  )
})

test_that("thorough damage: triple-quoted strings and escaped line breaks between tokens", {
  expect_thorough_table(
    c('{"doc": """Line one\nLine "two" here""", "n": 1}', r"({"doc":"Line one\nLine \"two\" here","n":1})"),
    c("{'code': '''def f():\n    return 'x'\n''', 'ok': True}", r"({"code":"def f():\n    return 'x'\n","ok":true})"),
    c(r"({\n  "a": 1,\n  "b": [2, 3]\n})", '{"a":1,"b":[2,3]}'),
    c(r"({"a": "x",\n"b": "y\nz"}\n)", r"({"a":"x","b":"y\nz"})")
  )
})

test_that("thorough damage: backslashes JSON does not define are content in values, Markdown in keys", {
  expect_thorough_table(
    c(r"({"formula": "\(x^2\) and \alpha",})", r"({"formula":"\\(x^2\\) and \\alpha"})"),
    c(r"({"path": "C:\Users\ann", "tex": "\frac{1}{2} + \beta",})",
      r"({"path":"C:\\Users\\ann","tex":"\\frac{1}{2} + \\beta"})"),
    c(r"({"first\_name": "Ann",})", '{"first_name":"Ann"}'),
    c(r"(\[{"a": 1}, {"a": 2}\])", '[{"a":1},{"a":2}]'),
    c(r"({"text": "it\'s fine",})", r"({"text":"it's fine"})")
  )
})

test_that("thorough damage: the repaired values under a schema that types their fields", {
  s <- schema("object", fields = list(
    css = schema("string"), lang = schema("string"), rating = schema("integer"),
    review = schema("string"), label = schema("string"),
    box = schema("array", items = schema("integer")), path = schema("string")
  ))
  replies <- c('{"css": ".btn {\n  color: red;\n}\n", "lang": "css"}',
               '{"review": "He said "great" product", "rating" 4}',
               '[ "label": "cat", "box": [4, 8] }',
               r"({"path": "C:\Users\ann",})")
  objects <- repair_json(replies, s, as = "objects", repair = "thorough")
  expect_identical(objects[[1]]$css, ".btn {\n  color: red;\n}\n")
  expect_identical(objects[[2]]$review, 'He said "great" product')
  expect_identical(objects[[2]]$rating, 4L)
  expect_identical(objects[[3]]$label, "cat")
  expect_identical(objects[[3]]$box, c(4L, 8L))
  expect_identical(objects[[4]]$path, "C:\\Users\\ann")
})

test_that("thorough damage: valid JSON with these shapes comes back as it was", {
  valid <- c('{"css":".btn {\\n}\\n","q":"say \\"hi\\"} now"}', '[["label","cat"]]',
             '{"path":"C:\\\\Users","tex":"\\\\frac"}', '{"a":"\\b\\f"}')
  for (reply in valid) {
    expect_identical(unname(repair_json(reply, repair = "thorough")), unname(repair_json(reply, repair = "standard")))
  }
})
