# repair_json(repair = "thorough"): one table per rule, each reply checked
# through as = "text", as = "objects" and under a schema, against the
# compact text it must repair to.

# The reply through the three roads; the objects and the schema road must
# agree with the expected text read back strictly.
expect_thorough <- function(reply, expected) {
  label <- paste0("reply: ", encodeString(reply))
  expect_identical(repair_json(reply, repair = "thorough"), expected, info = label)
  expect_identical(repair_json(reply, as = "objects", repair = "thorough"),
                   list(repair_json_str(expected, return_objects = TRUE)), info = label)
  expect_identical(repair_json(reply, schema("any"), repair = "thorough"), expected, info = label)
}

expect_thorough_table <- function(table) {
  for (i in seq_along(table$reply)) expect_thorough(table$reply[[i]], table$expected[[i]])
}

rule_table <- function(...) {
  rows <- list(...)
  list(reply = vapply(rows, `[[`, "", 1L), expected = vapply(rows, `[[`, "", 2L))
}

test_that("thorough: the issue's examples repair to the values shown, standard ones stay as they were", {
  examples <- rule_table(
    c('{"answer": "Line one\nLine two", "n": 1}', '{"answer":"Line one\\nLine two","n":1}'),
    c('{"quote": "He said "yes" loudly", "n": 1}', '{"n":1,"quote":"He said \\"yes\\" loudly"}'),
    c('{"items": [{"id": 1}, {"id": 2}, ...]}', '{"items":[{"id":1},{"id":2}]}'),
    c('{"zip": 02139, "n": 1}', '{"n":1,"zip":"02139"}'),
    c('{"text": "it\\\'s fine"}', '{"text":"it\'s fine"}'),
    c('{"a": 1, "b": 2, // the last one\n}', '{"a":1,"b":2}')
  )
  expect_thorough_table(examples)
  # The standard repair of the same replies is what the single call gives.
  for (reply in examples$reply) {
    single <- tryCatch(repair_json_str(reply), error = function(e) conditionMessage(e))
    batch <- tryCatch(repair_json(reply, repair = "standard"), error = function(e) sub("^Reply 1: ", "", conditionMessage(e)))
    expect_identical(unname(batch), single, info = reply)
  }
})

test_that("thorough: the issue's examples under a schema that types their fields", {
  s <- schema("object", fields = list(
    answer = schema("string"), quote = schema("string"), n = schema("integer"),
    zip = schema("string"), text = schema("string"),
    items = schema("array", items = schema("object", fields = list(id = schema("integer"))))
  ))
  replies <- c('{"answer": "Line one\nLine two", "n": 1}', '{"zip": 02139, "n": 1}',
               '{"items": [{"id": 1}, {"id": 2}, ...]}')
  objects <- repair_json(replies, s, as = "objects", repair = "thorough")
  expect_identical(objects[[1]]$answer, "Line one\nLine two")
  expect_identical(objects[[2]]$zip, "02139")
  expect_identical(objects[[2]]$n, 1L)
  expect_identical(objects[[3]]$items, list(list(id = 1L), list(id = 2L)))
})

test_that("thorough: raw control characters inside strings are escaped", {
  expect_thorough_table(rule_table(
    c('{"a": "tab\there", "b": "cr\rlf"}', '{"a":"tab\\there","b":"cr\\rlf"}'),
    c('["bell\a and escape\033"]', '["bell\\u0007 and escape\\u001b"]'),
    c("['one\ntwo']", '["one\\ntwo"]')
  ))
})

test_that("thorough: a string that never closes ends with its line when the next line goes on", {
  expect_thorough_table(rule_table(
    c('{"a": "x\n"b": 2}', '{"a":"x","b":2}'),
    c('{"a": "x,\n  "b": 2}', '{"a":"x","b":2}'),
    c('["abc\n"def"]', '["abc","def"]'),
    c('{"a": "x\n", "b": 2}', '{"a":"x\\n","b":2}'),
    c('{"a": "cut off here', '{"a":"cut off here"}')
  ))
})

test_that("thorough: bare quotes inside a string stay characters unless what follows closes it", {
  expect_thorough_table(rule_table(
    c('{"title": "The "Best" one"}', '{"title":"The \\"Best\\" one"}'),
    c('{"size": "13"", "n": 2}', '{"n":2,"size":"13\\""}'),
    c('{"a": "x" "b": "y"}', '{"a":"x","b":"y"}'),
    c("{'it': 'it's fine'}", '{"it":"it\'s fine"}')
  ))
})

test_that("thorough: a missing end or start quote", {
  expect_thorough_table(rule_table(
    c('{"name": "Ann, "age": 41}', '{"age":41,"name":"Ann"}'),
    c('{city": "Oslo"}', '{"city":"Oslo"}'),
    c('{"city": Oslo"}', '{"city":"Oslo"}'),
    c('["a, "b", "c"]', '["a","b","c"]')
  ))
})

test_that("thorough: placeholders in arrays and objects are dropped", {
  expect_thorough_table(rule_table(
    c("[1, 2, \u2026]", "[1,2]"),
    c('{"a": 1, ..., "b": 2}', '{"a":1,"b":2}'),
    c('["...and more", "..."]', '["...and more","..."]')
  ))
})

test_that("thorough: escapes JSON does not define keep their backslash in values", {
  expect_thorough_table(rule_table(
    c('["\\a\\x\\$"]', '["\\\\a\\\\x\\\\$"]'),
    c('{"a": "caf\\u00e', '{"a":"caf"}'),
    c('["lone \\ud83d here"]', '["lone \ufffd here"]')
  ))
})

test_that("thorough: comments stand wherever a blank may", {
  expect_thorough_table(rule_table(
    c("[1, /* c */ ]", "[1]"),
    c('{"a" /* c */ : /* d */ 1}', '{"a":1}'),
    c('{\n  # a note\n  "a": 1\n}', '{"a":1}')
  ))
})

test_that("thorough: mismatched and missing closers", {
  expect_thorough_table(rule_table(
    c('{"k": 7]', '{"k":7}'),
    c('[{"id": 1{"id": 2}]', '[{"id":1},{"id":2}]'),
    c('{"a": [1, 2}', '{"a":[1,2]}'),
    c('{"a": [1, 2}, "b": 3}', '{"a":[1,2],"b":3}')
  ))
})

test_that("thorough: a key without a value gets null, and nothing is filed under an invented key", {
  expect_thorough_table(rule_table(
    c('{"note":}', '{"note":null}'),
    c('{"note": , "n": 1}', '{"n":1,"note":null}'),
    c('{"a": 1, [2, 3], "b": 4}', '{"a":1,"b":4}')
  ))
})

test_that("thorough: numbers with leading zeros, bare points and cut-off parts", {
  expect_thorough_table(rule_table(
    c("[.5, -.5]", "[0.5,-0.5]"),
    c('{"a": 2e, "b": 1., "c": -}', '{"a":2,"b":1,"c":null}'),
    c("[007, 1e400]", '["007","1e400"]')
  ))
})

test_that("thorough: typographic quotes as delimiters are quotes, inside strings characters", {
  expect_thorough_table(rule_table(
    c("{\u201cname\u201d: \u201cAnn\u201d}", '{"name":"Ann"}'),
    c('{"q": "say \u201chi\u201d"}', '{"q":"say \u201chi\u201d"}')
  ))
})

test_that("thorough: invisible characters between tokens are blanks", {
  expect_thorough_table(rule_table(
    c('{"a":\u200b 1,\u2060 "b": 2}', '{"a":1,"b":2}'),
    c('\ufeff[1,\u180e2]', "[1,2]")
  ))
})

test_that("thorough: an unquoted value runs to the mark that ends a value where it stands", {
  expect_thorough_table(rule_table(
    c('{"when": 2024-10-18T18:35:22Z, "url": https://x.org/a?b=1}',
      '{"url":"https://x.org/a?b=1","when":"2024-10-18T18:35:22Z"}'),
    c('{"time": 12:30}', '{"time":"12:30"}'),
    c('{"status": in progress, "n": None}', '{"n":null,"status":"in progress"}')
  ))
})

test_that("thorough: escaped documents are unescaped and joined strings are one", {
  expect_thorough_table(rule_table(
    c('{\\"a\\": 1}', '{"a":1}'),
    c('{\\n  \\"a\\": [true]\\n}', '{"a":[true]}'),
    c('{"s": "ab" + "cd"}', '{"s":"abcd"}')
  ))
})

test_that("thorough: objects in a row make an array, members without braces an object", {
  expect_thorough_table(rule_table(
    c('{"a": 1}\n{"a": 2}', '[{"a":1},{"a":2}]'),
    c('{"a": 1}, {"a": 2} and that is all', '[{"a":1},{"a":2}]'),
    c('"name": "Ann", "tags": ["a"]', '{"name":"Ann","tags":["a"]}')
  ))
})

test_that("thorough: a reply without JSON fails as a repair", {
  for (reply in c("I'm sorry, but I can't help with that.", "", "   \n\t")) {
    expect_error(repair_json(reply, repair = "thorough"),
                 "Reply 1: Failed to repair JSON: No JSON value found in the reply", fixed = TRUE)
    err <- tryCatch(repair_json(reply, repair = "thorough"), error = function(e) e)
    expect_s3_class(err, "mendora_repair_error")
  }
  out <- suppressWarnings(repair_json(c("[1,", "Sorry, no."), repair = "thorough", on_error = "na"))
  expect_identical(as.vector(out), c("[1]", NA))
  expect_identical(repair_problems(out)$message, "Failed to repair JSON: No JSON value found in the reply")
})

test_that("thorough: valid JSON is returned untouched in both modes", {
  for (reply in c('{"b": [1, 2.5, "x"], "a": null}', "[]", '"text"', "-0")) {
    expect_identical(repair_json(reply, repair = "thorough"), repair_json_str(reply), info = reply)
    expect_identical(repair_json(reply), repair_json_str(reply), info = reply)
  }
})
