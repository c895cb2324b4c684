# R objects built under a schema: each kind's scalar rules, null handling,
# arrays as atomic vectors or lists with their index prefixes, objects in
# field order with the defaults of missing required fields.

to_r <- function(json, schema, int64 = "double") {
  repair_json_str(json, schema = schema, return_objects = TRUE, int64 = int64)
}
failure <- function(message) paste0("Schema validation failed: ", message)

expect_same_r <- function(actual, expected, case) {
  expect(
    identical(actual, expected),
    sprintf("%s\n  got:      %s\n  expected: %s", case, deparse1(actual), deparse1(expected))
  )
}

# Each row: a JSON text, a schema, and either the R value or the message.
check_rows <- function(rows) {
  for (row in rows) {
    case <- sprintf("%s under %s", row$json, deparse1(row$schema))
    if (is.null(row$error)) {
      expect_same_r(to_r(row$json, row$schema), row$value, case)
    } else {
      expect_mendora_error(to_r(row$json, row$schema), failure(row$error), kind = "validation", info = case)
    }
  }
}
gives <- function(json, schema, value) list(json = json, schema = schema, value = value)
fails <- function(json, schema, error) list(json = json, schema = schema, error = error)

int <- list(type = "integer")
num <- list(type = "number")
str <- list(type = "string")
bool <- list(type = "boolean")
levels <- list(type = "enum", values = c("low", "high"))
array_of <- function(items) list(type = "array", items = items)
required <- function(node) c(node, required = TRUE)
null_required <- "Value is null but schema requires non-null"

every_kind <- list(
  int, num, str, bool, levels, list(type = "date"), list(type = "timestamp"),
  array_of(int), list(type = "object", fields = list(a = int)), list(type = "any")
)

test_that("null gives NULL under every kind, and fails where the node is required", {
  for (node in every_kind) {
    expect_null(to_r("null", node))
    expect_mendora_error(to_r("null", required(node)), failure(null_required), kind = "validation", info = node$type)
  }
})

test_that("scalars follow their kind's rules", {
  check_rows(list(
    gives('"42"', int, 42L),
    gives('"+7"', int, 7L),
    gives("true", int, 1L),
    gives("-2147483648", int, NA_integer_),
    fails('" 42"', int, "Cannot parse ' 42' as integer"),
    fails('"2147483648"', int, "Cannot parse '2147483648' as integer"),
    fails("2147483648", int, "Integer value 2147483648 out of range for i32"),
    fails("-2147483649", int, "Integer value -2147483649 out of range for i32"),
    fails("3.0", int, "Cannot convert Number(3.0) to integer"),
    fails("[1]", int, "Cannot convert Array [Number(1)] to integer"),

    gives("30", num, 30),
    gives('"1e3"', num, 1000),
    gives('"NaN"', num, NaN),
    gives('"-inf"', num, -Inf),
    gives('"Infinity"', num, Inf),
    gives('"1e400"', num, Inf),
    gives('"1e-400"', num, 0),
    gives("false", num, 0),
    fails('"abc"', num, "Cannot parse 'abc' as number"),
    fails("[1]", num, "Cannot convert Array [Number(1)] to number"),

    gives("12", str, "12"),
    gives("2.5", str, "2.5"),
    gives("true", str, "true"),
    gives('""', str, ""),
    gives('{"b": 1, "a": [true, "x"]}', str, '{"a":[true,"x"],"b":1}'),

    gives('"YES"', bool, TRUE),
    gives('""', bool, FALSE),
    gives("0.5", bool, TRUE),
    gives("0", bool, FALSE),
    fails('"On"', bool, "Cannot parse 'On' as boolean"),
    fails("{}", bool, "Cannot convert Object {} to boolean"),

    gives('"low"', levels, "low"),
    gives("2", list(type = "enum", values = c("1", "2")), "2"),
    gives("true", list(type = "enum", values = c("false", "true")), "true"),
    fails('"High"', levels, "Value 'High' is not one of the allowed enum values: [\"low\", \"high\"]"),
    fails("2.0", list(type = "enum", values = c("1", "2")),
          "Value '2.0' is not one of the allowed enum values: [\"1\", \"2\"]"),
    fails("[1]", levels, "Cannot convert Array [Number(1)] to enum value"),

    gives('{"b": [1, 2.5], "a": null}', list(type = "any"), list(a = NULL, b = c(1, 2.5)))
  ))
})

test_that("an any node is converted as without a schema, below and above the size that shares names", {
  # Records repeat one key sequence (shared names) among a few others; the
  # sizes straddle the thousand values at which the conversion changes tables.
  record <- function(i) sprintf('{"id": %d, "tag": "t%d", "kind": {"k%d": [%d, null]}}', i, i %% 7, i %% 40, i)
  for (records in c(1L, 20L, 150L, 400L)) {
    json <- sprintf("[%s]", paste(vapply(seq_len(records), record, ""), collapse = ", "))
    expect_same_r(to_r(json, list(type = "any")), repair_json_str(json, return_objects = TRUE),
                  sprintf("%d records", records))
  }
})

test_that("non-ASCII text is marked UTF-8 and enum values are not factors", {
  x <- to_r('"na\u00efve"', str)
  expect_identical(x, "na\u00efve")
  expect_identical(Encoding(x), "UTF-8")
  expect_identical(class(to_r('"high"', levels)), "character")
})

test_that("the int64 argument has no effect under a schema", {
  for (int64 in c("double", "string", "bit64")) {
    expect_identical(to_r("3000000000", list(type = "any"), int64), 3e9)
    expect_identical(to_r("[1, 3000000000]", list(type = "any"), int64), c(1, 3e9))
    expect_identical(to_r("3000000000", num, int64), 3e9)
  }
})

test_that("arrays become atomic vectors where every element is a plain value, lists otherwise", {
  check_rows(list(
    gives("[1, 2, 3]", array_of(int), 1:3),
    gives('["1", true, 3]', array_of(int), c(1L, 1L, 3L)),
    gives("[]", array_of(int), list()),
    gives("[]", array_of(list(type = "date")), list()),
    gives("[1, null, 3]", array_of(int), list(1L, NULL, 3L)),
    gives("[1, -2147483648]", array_of(int), list(1L, NA_integer_)),
    gives('[1, "nan", "-inf", 2]', array_of(num), c(1, NaN, -Inf, 2)),
    gives("[1.5, null]", array_of(num), list(1.5, NULL)),
    gives('[1, "a", true, {"k": 1}]', array_of(str), c("1", "a", "true", '{"k":1}')),
    gives('["a", null]', array_of(str), list("a", NULL)),
    gives('[true, "no", 0]', array_of(bool), c(TRUE, FALSE, FALSE)),
    gives("[true, null]", array_of(bool), list(TRUE, NULL)),
    gives('["low", "high"]', array_of(levels), list("low", "high")),
    gives('[1, "a", null]', array_of(list(type = "any")), list(1L, "a", NULL)),
    gives("[[1, 2], [], [3]]", array_of(array_of(int)), list(1:2, list(), 3L)),
    gives('[{"a": 1}, {"a": "2", "b": 0}]', array_of(list(type = "object", fields = list(a = int))),
          list(list(a = 1L), list(a = 2L)))
  ))
})

test_that("a failing element names its index, outermost first", {
  check_rows(list(
    fails("5", array_of(int), "Expected array, got Number(5)"),
    fails('{"a": 1}', array_of(int), "Expected array, got Object {\"a\": Number(1)}"),
    fails("[1, null, 3]", array_of(required(int)), paste("Error at array index 1:", null_required)),
    fails('[1, "x"]', array_of(int), "Error at array index 1: Cannot parse 'x' as integer"),
    fails('[1, "x", "y"]', array_of(int), "Error at array index 1: Cannot parse 'x' as integer"),
    fails('[1, "x"]', array_of(num), "Error at array index 1: Cannot parse 'x' as number"),
    fails("[true, []]", array_of(bool), "Error at array index 1: Cannot convert Array [] to boolean"),
    fails('["low", "mid"]', array_of(levels),
          "Error at array index 1: Value 'mid' is not one of the allowed enum values: [\"low\", \"high\"]"),
    fails('[[1], [2], [3, "x"]]', array_of(array_of(int)),
          "Error at array index 2: Error at array index 1: Cannot parse 'x' as integer"),
    fails("[[[1]], [[2, 3.5]]]", array_of(array_of(array_of(int))),
          "Error at array index 1: Error at array index 0: Error at array index 1: Cannot convert Number(3.5) to integer"),
    fails('[{"a": [1]}, {"a": [1, "x"]}]', array_of(list(type = "object", fields = list(a = array_of(int)))),
          "Error at array index 1: Error at array index 1: Cannot parse 'x' as integer"),
    # A text no R string can hold fails as its element.
    fails('["a", "b\\u0000c"]', array_of(str),
          "Error at array index 1: String contains an embedded NUL character (\\u0000), which R strings cannot hold")
  ))
})

test_that("objects keep the schema's fields in its order and fill in missing required ones", {
  abc <- list(type = "object", fields = list(
    a = list(type = "integer", required = TRUE, default = 5L),
    b = list(type = "string", default = "x"),
    c = list(type = "boolean", required = TRUE)
  ))
  ba <- list(type = "object", fields = list(b = int, a = int))
  check_rows(list(
    gives('{"z": 1}', abc, list(a = 5L, c = NULL)),
    gives('{"c": "no", "b": 7, "a": 1}', abc, list(a = 1L, b = "7", c = FALSE)),
    gives('{"a": 1, "b": 2, "c": 3}', ba, list(b = 2L, a = 1L)),
    gives('{"b": null}', ba, list(b = NULL)),
    gives("{}", ba, setNames(list(), character(0))),
    gives('{"x": 1}', list(type = "object", fields = list()), setNames(list(), character(0))),
    fails("[1]", ba, "Expected object, got Array [Number(1)]"),
    fails('"s"', ba, "Expected object, got String(\"s\")"),
    # The first failing field in the schema's order wins, with no field name added.
    fails('{"a": "x", "b": "y"}', ba, "Cannot parse 'y' as integer"),
    fails('{"b": null}', list(type = "object", fields = list(b = required(int))), null_required)
  ))
})

test_that("a missing required field gets its default as its kind's R value", {
  field <- function(node) list(type = "object", fields = list(f = c(node, required = TRUE)))
  check_rows(list(
    gives("{}", field(list(type = "integer", default = 5L)), list(f = 5L)),
    # A double is no integer default.
    gives("{}", field(list(type = "integer", default = 5)), list(f = NULL)),
    gives("{}", field(list(type = "number", default = NaN)), list(f = NaN)),
    gives("{}", field(list(type = "number", default = -Inf)), list(f = -Inf)),
    gives("{}", field(list(type = "string", default = "x")), list(f = "x")),
    gives("{}", field(list(type = "enum", values = c("a", "b"), default = "zzz")), list(f = "zzz")),
    gives("{}", field(list(type = "boolean", default = TRUE)), list(f = TRUE)),
    gives("{}", field(list(type = "string")), list(f = NULL)),
    gives("{}", field(list(type = "any")), list(f = NULL)),
    gives("{}", field(list(type = "array", items = int)), list(f = NULL)),
    gives("{}", field(list(type = "object", fields = list(a = int))), list(f = NULL)),
    # A present null is not missing: no default.
    gives('{"f": null}', list(type = "object", fields = list(f = list(type = "integer", default = 5L))),
          list(f = NULL))
  ))
})

test_that("a built handle gives the same objects as its definition", {
  definition <- list(type = "object", fields = list(a = int, d = list(type = "date")))
  handle <- MendoraSchemaBuilt$new(definition)
  json <- '{"a": "5", "d": "2024-03-15"}'
  expected <- list(a = 5L, d = as.Date("2024-03-15"))
  for (int64 in c("double", "bit64")) {
    expect_identical(to_r(json, handle, int64), expected)
    expect_identical(to_r(json, definition, int64), expected)
  }
})
