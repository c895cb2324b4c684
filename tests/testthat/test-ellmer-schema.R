# ellmer_schema(): an ellmer type gives the definition that schema() writes
# for it, and so the same R objects from a reply.

test_that("each ellmer type converts to the schema() definition it stands for", {
  skip_if_not_installed("ellmer")
  cases <- list(
    list(ellmer::type_string(), schema("string", required = TRUE)),
    list(ellmer::type_integer("a count"), schema("integer", required = TRUE)),
    list(ellmer::type_number(required = FALSE), schema("number")),
    list(ellmer::type_boolean(), schema("boolean", required = TRUE)),
    list(ellmer::type_enum(c("low", "high"), "level"), schema("enum", values = c("low", "high"), required = TRUE)),
    list(ellmer::type_array(ellmer::type_integer()),
         schema("array", items = schema("integer", required = TRUE), required = TRUE)),
    list(ellmer::type_array(ellmer::type_string(required = FALSE), required = FALSE),
         schema("array", items = schema("string"))),
    list(ellmer::type_object(), schema("object", fields = list(), required = TRUE)),
    list(
      ellmer::type_object(
        "An order",
        id = ellmer::type_integer("its number"),
        note = ellmer::type_string(required = FALSE),
        lines = ellmer::type_array(ellmer::type_object(sku = ellmer::type_string(), qty = ellmer::type_integer())),
        address = ellmer::type_object(city = ellmer::type_string(), .required = FALSE)
      ),
      schema("object", required = TRUE, fields = list(
        id = schema("integer", required = TRUE),
        note = schema("string"),
        lines = schema("array", required = TRUE, items = schema("object", required = TRUE, fields = list(
          sku = schema("string", required = TRUE),
          qty = schema("integer", required = TRUE)
        ))),
        address = schema("object", fields = list(city = schema("string", required = TRUE)))
      ))
    )
  )
  for (case in cases) {
    expect_identical(ellmer_schema(case[[1]]), case[[2]], label = deparse1(case[[2]]))
  }
})

test_that("an ellmer type gives the same R objects as the equivalent schema()", {
  skip_if_not_installed("ellmer")
  person <- ellmer::type_object(
    "A person mentioned in the text",
    name = ellmer::type_string("Full name"),
    age = ellmer::type_integer(required = FALSE),
    role = ellmer::type_enum(c("author", "editor")),
    score = ellmer::type_number(required = FALSE),
    active = ellmer::type_boolean(required = FALSE),
    tags = ellmer::type_array(ellmer::type_string())
  )
  equivalent <- schema("object", required = TRUE, fields = list(
    name = schema("string", required = TRUE),
    age = schema("integer"),
    role = schema("enum", values = c("author", "editor"), required = TRUE),
    score = schema("number"),
    active = schema("boolean"),
    tags = schema("array", items = schema("string", required = TRUE), required = TRUE)
  ))
  replies <- c(
    "{name: 'Ann', age: '41', role: 'editor', score: 2, active: 'yes', tags: ['a', 'b',]}",
    "Sure:\n```json\n{\"tags\": [], \"role\": \"author\", \"name\": \"Bo\", \"extra\": 1}\n```",
    "{name: 'Cy', role: 'editor', tags: ['x'], age: null}"
  )
  definition <- ellmer_schema(person)
  handle <- MendoraSchemaBuilt$new(definition)
  # The result, or the error's class and message.
  outcome <- function(expr) tryCatch(expr, error = function(e) list(class(e), conditionMessage(e)))
  for (reply in replies) {
    expected <- repair_json_str(reply, schema = equivalent, return_objects = TRUE)
    expect_identical(repair_json_str(reply, schema = definition, return_objects = TRUE), expected, label = reply)
    expect_identical(repair_json_str(reply, schema = handle, return_objects = TRUE), expected, label = reply)
    expect_identical(outcome(repair_json_str(reply, schema = definition)),
                     outcome(repair_json_str(reply, schema = equivalent)), label = reply)
  }
  # An optional field may be missing; a required one may not be null.
  expect_identical(names(repair_json_str("{name: 'Ann', role: 'author', tags: []}", schema = definition,
                                         return_objects = TRUE)),
                   c("name", "role", "tags"))
  expect_mendora_error(repair_json_str("{name: null, role: 'author', tags: []}", schema = definition,
                                       return_objects = TRUE),
                       "validation", "Schema validation failed: ")
})

test_that("what is no ellmer type, or has no counterpart, is refused by name", {
  skip_if_not_installed("ellmer")
  expect_mendora_error(ellmer_schema(list(type = "string")), "argument",
                       "'type' must be an ellmer type, such as ellmer::type_object() or ellmer::type_string()")
  expect_mendora_error(ellmer_schema(schema("string")), "argument", "'type' must be an ellmer type")
  cases <- list(
    list(ellmer::type_ignore(),
         "type is an ellmer type of class 'ellmer::TypeIgnore', which has no counterpart in a mendora schema"),
    list(ellmer::type_object(a = ellmer::type_object(b = ellmer::type_from_schema('{"type": "string"}'))),
         "type$a$b is an ellmer type of class 'ellmer::TypeJsonSchema', which has no counterpart in a mendora schema"),
    list(ellmer::type_array(ellmer::type_ignore()),
         "type$items is an ellmer type of class 'ellmer::TypeIgnore', which has no counterpart in a mendora schema")
  )
  for (case in cases) {
    expect_mendora_error(ellmer_schema(case[[1]]), "schema", case[[2]], label = case[[2]])
  }
})
