# How results print: failures recorded by a batch show as one line after the
# values, and a schema handle's blocks open on their field's line.

test_that("a text or list result with failures prints its values, then one line for them", {
  count <- schema("object", fields = list(n = schema("integer")))
  x <- c(a = "{n: 1}", b = "{n: 'many'}", c = "{n: [2]}", d = NA)
  for (as in c("text", "objects")) {
    out <- suppressWarnings(repair_json(x, count, as = as, on_error = "na"))
    values <- `attr<-`(out, "problems", NULL)
    expect_identical(
      capture.output(print(out)),
      c(capture.output(print(values)), 'attr(,"problems")', "2 problems: see repair_problems()"),
      label = as
    )
    problems <- repair_problems(out)
    expect_identical(class(problems), "data.frame", label = as)
    expect_identical(problems$index, c(2L, 3L), label = as)
  }
  one <- suppressWarnings(repair_json(c("{n: 1}", "{n: 'x'}"), count, on_error = "na"))
  expect_identical(tail(capture.output(print(one)), 1), "1 problem: see repair_problems()")
})

test_that("results without failures, and data frames, carry nothing new", {
  expect_identical(repair_json(c("{a: 1}", NA), on_error = "na"), c('{"a":1}', NA))
  expect_null(attributes(repair_json("[1,", as = "objects", on_error = "na")))
  person <- schema("object", fields = list(age = schema("integer")))
  frame <- suppressWarnings(repair_json(c("{age: 1}", "{age: 'x'}"), person, as = "data.frame", on_error = "na"))
  expect_identical(class(attr(frame, "problems")), "data.frame")
})

test_that("a handle prints its blocks on their fields' lines; format() keeps the display text", {
  handle <- MendoraSchemaBuilt$new(schema("object", fields = list(
    name = schema("string", required = TRUE),
    tags = schema("array", items = schema("string")),
    address = schema("object", fields = list(
      city = schema("string"),
      grid = schema("array", items = schema("array", items = schema("integer")))
    ))
  )))
  expect_identical(capture.output(print(handle)), c(
    "{",
    '  "name": "string" (required),',
    '  "tags": [',
    '    "string"',
    "  ],",
    '  "address": {',
    '    "city": "string",',
    '    "grid": [',
    "      [",
    '        "integer"',
    "      ]",
    "    ]",
    "  }",
    "}"
  ))
  expect_match(format(handle), '"tags": \n  [', fixed = TRUE)
  expect_identical(format(handle), handle$format())
})
