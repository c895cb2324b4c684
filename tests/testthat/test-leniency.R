# Schema-guided readings of the thorough repair: values a model wrote almost
# right are read the way the schema makes plain, in every form of
# repair_json(); the standard repair keeps refusing them.

review <- schema("object", fields = list(
  sentiment = schema("enum", values = c("positive", "neutral", "negative")),
  stars = schema("integer"),
  score = schema("number"),
  quotes = schema("array", items = schema("object", fields = list(text = schema("string"))))
))

# Each reply, written almost right, and the reply as the schema reads it.
lenient_cases <- list(
  enum_case = list('{"sentiment": "Positive"}', '{"sentiment": "positive"}'),
  enum_blanks = list('{"sentiment": " neutral"}', '{"sentiment": "neutral"}'),
  enum_both = list("{sentiment: '\\tNEGATIVE\\n'}", '{"sentiment": "negative"}'),
  integer_text_blanks = list('{"stars": " 4 "}', '{"stars": 4}'),
  number_text_blanks = list('{"score": "0.75 "}', '{"score": 0.75}'),
  single_record = list('{"quotes": {"text": "great"}}', '{"quotes": [{"text": "great"}]}'),
  all_at_once = list(
    "Sure: {sentiment: 'Negative ', stars: '1 ', quotes: {text: 'meh'}}",
    '{"sentiment": "negative", "stars": 1, "quotes": [{"text": "meh"}]}'
  )
)

test_that("the thorough repair reads almost-right values in every form; the standard one refuses them", {
  for (case in names(lenient_cases)) {
    reply <- lenient_cases[[case]][[1]]
    meant <- lenient_cases[[case]][[2]]
    for (as in c("text", "objects", "data.frame")) {
      expected <- repair_json(meant, review, as = as)
      expect_identical(repair_json(reply, review, as = as, repair = "thorough"), expected,
                       label = sprintf("%s as %s, thorough", case, as))
      standard <- suppressWarnings(repair_json(reply, review, as = as, on_error = "na", repair = "standard"))
      expect_identical(unique(repair_problems(standard)$class), "mendora_validation_error",
                       label = sprintf("%s as %s, standard", case, as))
    }
  }
})

test_that("values the schema accepts, and values it cannot read plainly, are left to the schema", {
  cases <- c(
    exact = '{"sentiment": "neutral", "stars": "4", "quotes": [{"text": " a "}]}',
    unknown_enum_value = '{"sentiment": "happy"}',
    enum_value_inside_a_word = '{"sentiment": "positively"}',
    integer_with_inner_blank = '{"stars": "4 5"}',
    blank_number = '{"score": "   "}',
    array_of_strings_given_a_string = '{"quotes": "great"}'
  )
  for (case in names(cases)) {
    for (as in c("text", "objects", "data.frame")) {
      standard <- suppressWarnings(repair_json(cases[[case]], review, as = as, on_error = "na", repair = "standard"))
      thorough <- suppressWarnings(repair_json(cases[[case]], review, as = as, on_error = "na", repair = "thorough"))
      expect_identical(thorough, standard, label = sprintf("%s as %s", case, as))
    }
  }
})

test_that("an enum value that matches two allowed values without case stays refused", {
  grades <- schema("object", fields = list(grade = schema("enum", values = c("A", "a", "B"))))
  expect_mendora_error(
    repair_json('{"grade": " A "}', grades, repair = "thorough"), "validation",
    "Reply 1: Schema validation failed: Value ' A ' is not one of the allowed enum values: [\"A\", \"a\", \"B\"]"
  )
  expect_identical(repair_json('{"grade": "b"}', grades, repair = "thorough"), '{"grade":"B"}')
})

test_that("a single record under an array-of-records schema is one row of the data frame", {
  mentions <- schema("array", items = schema("object", fields = list(
    name = schema("string"), role = schema("enum", values = c("author", "editor"))
  )))
  replies <- c('[{"name": "Ann", "role": "author"}]', '{"name": "Bo", "role": "Editor"}', "[]")
  frame <- repair_json(replies, mentions, as = "data.frame", repair = "thorough")
  expect_identical(frame$.reply, c(1L, 2L))
  expect_identical(frame$name, c("Ann", "Bo"))
  expect_identical(as.character(frame$role), c("author", "editor"))
  expect_identical(
    repair_json(replies[2], mentions, repair = "thorough"),
    '[{"name":"Bo","role":"editor"}]'
  )
  # The single-call functions keep their contract.
  expect_mendora_error(
    repair_json_str(replies[2], schema = mentions), "validation",
    "Schema validation failed: Expected array"
  )
})
