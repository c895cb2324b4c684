# Building schemas from R definitions: every refusal with its message, the
# readers (seen through the display text, which shows kinds, required marks,
# defaults and field order), and definitions too deep or too wide to recurse.

built_text <- function(definition) MendoraSchemaBuilt$new(definition)$format()

# A definition nested `depth` arrays deep around `leaf`.
nested_arrays <- function(depth, leaf = list(type = "integer")) {
  s <- leaf
  for (i in seq_len(depth)) s <- list(type = "array", items = s)
  s
}

test_that("malformed definitions are refused with their message, by new and by the schema argument", {
  cases <- list(
    list(NULL, "Schema cannot be NULL"),
    list("integer", "Schema must be a list"),
    list(c("a", "b"), "Schema must be a list"),
    list(1:3, "Schema must be a list"),
    list(list(), "Schema must have a 'type' field"),
    list(list(Type = "integer"), "Schema must have a 'type' field"),
    list(list(typ = "integer"), "Schema must have a 'type' field"),
    list(list("integer"), "Schema must have a 'type' field"),
    list(list(type = c("string", "integer")), "Schema 'type' must be a string"),
    list(list(type = character(0)), "Schema 'type' must be a string"),
    list(list(type = 1), "Schema 'type' must be a string"),
    list(list(type = NULL), "Schema 'type' must be a string"),
    list(list(type = list("string")), "Schema 'type' must be a string"),
    list(list(type = "Integer"), "Unknown schema type: Integer"),
    list(list(type = NA_character_), "Unknown schema type: NA"),
    list(list(type = ""), "Unknown schema type: "),
    list(list(type = "50%"), "Unknown schema type: 50%"),
    list(list(type = "enum"), "Enum schema must have 'values' field"),
    list(list(type = "enum", values = 1:2), "Enum 'values' must be a character vector"),
    list(list(type = "enum", values = list("a", "b")), "Enum 'values' must be a character vector"),
    list(list(type = "enum", values = NULL), "Enum 'values' must be a character vector"),
    list(list(type = "array"), "Array schema must have 'items' field"),
    list(list(type = "array", items = NULL), "Schema cannot be NULL"),
    list(list(type = "array", items = list()), "Schema must have a 'type' field"),
    list(list(type = "array", items = "string"), "Schema must be a list"),
    list(list(type = "object"), "Object schema must have 'fields' field"),
    list(list(type = "object", fields = c(a = "string")), "Object 'fields' must be a list"),
    list(list(type = "object", fields = list(a = "string")), "Schema must be a list"),
    list(list(type = "object", fields = list(a = NULL)), "Schema cannot be NULL"),
    list(list(type = "object", fields = list(a = list(type = "integer"), b = list(type = "x"),
                                             c = list())), "Unknown schema type: x"),
    list(list(type = "object", fields = list(a = list(type = "object", fields = list(
      deep = list(type = "array", items = list(type = "enum")))))), "Enum schema must have 'values' field")
  )
  for (case in cases) {
    label <- deparse1(case[[1]])
    expect_mendora_error(MendoraSchemaBuilt$new(case[[1]]), "schema", paste0("Invalid schema: ", case[[2]]),
                         label = label)
    if (!is.null(case[[1]])) {
      expect_mendora_error(repair_json_str("[1, 2", schema = case[[1]]), "schema", paste0("Invalid schema: ", case[[2]]),
                           label = label)
    }
  }
})

test_that("types, required flags and defaults are read only from values of the accepted R type", {
  cases <- list(
    list(list(type = as.name("string")), '"string"'),
    list(list(type = "string", type = "integer"), '"string"'),
    list(list(description = "ignored", type = "any", required = TRUE), '"any" (required)'),
    list(list(type = "integer", default = 5L), '"integer" [default: 5]'),
    list(list(type = "integer", default = 5), '"integer"'),
    list(list(type = "integer", default = NA_integer_), '"integer"'),
    list(list(type = "integer", default = c(1L, 2L)), '"integer"'),
    list(list(type = "number", default = 5), '"number" [default: 5]'),
    list(list(type = "number", default = 5L), '"number"'),
    list(list(type = "number", default = NA_real_), '"number"'),
    list(list(type = "number", default = NaN), '"number" [default: NaN]'),
    list(list(type = "number", default = -Inf), '"number" [default: -inf]'),
    list(list(type = "number", default = 1e-7), '"number" [default: 0.0000001]'),
    list(list(type = "number", default = 1e21), '"number" [default: 1000000000000000000000]'),
    list(list(type = "string", default = "x"), '"string" [default: "x"]'),
    list(list(type = "string", default = NA_character_), '"string" [default: "NA"]'),
    list(list(type = "string", default = as.name("sym")), '"string" [default: "sym"]'),
    list(list(type = "string", default = 1), '"string"'),
    list(list(type = "boolean", default = TRUE), '"boolean" [default: true]'),
    list(list(type = "boolean", default = NA), '"boolean"'),
    list(list(type = "boolean", default = "TRUE"), '"boolean"'),
    list(list(type = "timestamp", default = 1700000000), '"timestamp" [default: 1700000000]'),
    list(list(type = "timestamp", default = 1700000000L), '"timestamp"'),
    list(list(type = "date", default = "2024-01-02", format = 5), '"date" [default: "2024-01-02"]'),
    list(list(type = "string", required = "yes"), '"string"'),
    list(list(type = "string", required = 1), '"string"'),
    list(list(type = "string", required = NA), '"string"'),
    list(list(type = "string", required = c(TRUE, TRUE)), '"string"'),
    list(list(type = "string", required = FALSE), '"string"'),
    list(list(type = "array", items = list(type = "any"), default = 1, required = TRUE), '[\n  "any"\n]'),
    list(list(type = "string", items = NULL, values = 1), '"string"'),
    list(list(type = "enum", values = character(0)), '"enum" []'),
    list(list(type = "enum", values = c("a", NA)), '"enum" ["a", "NA"]'),
    list(list(type = "enum", values = factor(c("lo", "hi", "lo"), levels = c("hi", "lo"))),
         '"enum" ["lo", "hi", "lo"]'),
    list(list(type = "enum", values = as.character(1:3)), '"enum" ["1", "2", "3"]'),
    list(list(type = "enum", values = structure(2:1, levels = c("a", "b"), class = "factor")), '"enum" ["b", "a"]'),
    list(list(type = "enum", values = c("b", "a"), default = "zzz"), '"enum" ["b", "a"] [default: "zzz"]')
  )
  for (case in cases) {
    expect_identical(built_text(case[[1]]), case[[2]], label = deparse1(case[[1]]))
  }
})

test_that("fields keep definition order; repeated names keep the first position and the last schema", {
  cases <- list(
    list(list(b = list(type = "string"), a = list(type = "integer")),
         '{\n  "b": "string",\n  "a": "integer"\n}'),
    list(list(list(type = "string"), list(type = "integer")),
         '{\n  "NA": "integer"\n}'),
    list(setNames(list(list(type = "string"), list(type = "integer")), c("x", NA)),
         '{\n  "x": "string",\n  "NA": "integer"\n}'),
    list(list(x = list(type = "string"), list(type = "integer")),
         '{\n  "x": "string",\n  "": "integer"\n}'),
    list(list(a = list(type = "string"), b = list(type = "any"), a = list(type = "boolean")),
         '{\n  "a": "boolean",\n  "b": "any"\n}'),
    list(list(`q"uote` = list(type = "any")), '{\n  "q"uote": "any"\n}'),
    list(NULL, "{\n}"),
    list(list(), "{\n}"),
    list(data.frame(), "{\n}")
  )
  for (case in cases) {
    expect_identical(built_text(list(type = "object", fields = case[[1]])), case[[2]],
                     label = deparse1(case[[1]]))
  }
  # An earlier, superseded definition under a repeated name is still checked.
  expect_mendora_error(MendoraSchemaBuilt$new(list(type = "object", fields = list(a = list(), a = list(type = "any")))),
                       "schema", "Invalid schema: Schema must have a 'type' field")
  # A data frame is a list: its columns are read as entries.
  expect_identical(built_text(data.frame(type = "string", stringsAsFactors = FALSE)), '"string"')
  expect_mendora_error(MendoraSchemaBuilt$new(data.frame(type = "string", stringsAsFactors = TRUE)), "schema",
                       "Invalid schema: Schema 'type' must be a string")
})

test_that("latin1 texts in definitions arrive as UTF-8", {
  name <- "caf\xe9"
  Encoding(name) <- "latin1"
  fields <- setNames(list(list(type = "enum", values = name)), name)
  expect_identical(built_text(list(type = "object", fields = fields)),
                   enc2utf8('{\n  "café": "enum" ["café"]\n}'))
})

test_that("definitions 10,000 levels deep and 100,000 fields wide are built", {
  deep <- nested_arrays(10000)
  h <- MendoraSchemaBuilt$new(deep)
  expect_s3_class(h, "MendoraSchemaBuilt")
  for (schema in list(deep, h)) {
    expect_identical(repair_json_str("[[[]]]", schema = schema), "[[[]]]")
    expect_mendora_error(repair_json_str("[[[1]]]", schema = schema), "validation",
                         "Schema validation failed: Expected array")
  }
  expect_mendora_error(MendoraSchemaBuilt$new(nested_arrays(10000, leaf = list(type = "nope"))), "schema",
                       "Invalid schema: Unknown schema type: nope")
  expect_mendora_error(MendoraSchemaBuilt$new(nested_arrays(10000, leaf = NULL)), "schema",
                       "Invalid schema: Schema cannot be NULL")

  fields <- rep(list(list(type = "integer")), 100000)
  names(fields) <- paste0("f", seq_along(fields))
  fields[[100000]] <- list(type = "integer", required = TRUE, default = 7L)
  wide <- list(type = "object", fields = fields)
  h <- MendoraSchemaBuilt$new(wide)
  text <- h$format()
  expect_true(startsWith(text, '{\n  "f1": "integer",\n  "f2": "integer",\n'))
  expect_true(endsWith(text, '  "f100000": "integer" (required) [default: 7]\n}'))
  for (schema in list(wide, h)) {
    expect_identical(repair_json_str('{"f2": "3", "zz": 1, "f10": true}', schema = schema),
                     '{"f10":1,"f100000":7,"f2":3}')
  }
})
