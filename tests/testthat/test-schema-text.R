# The JSON text result of the entry points under a schema: the schema is
# resolved after the repair, the value coerced, and failures prefixed.

person <- list(type = "object", fields = list(
  a = list(type = "integer", required = TRUE, default = 5L),
  b = list(type = "string", default = "x"),
  c = list(type = "boolean", required = TRUE)
))

test_that("values are coerced to the schema's kinds and written as compact JSON", {
  cases <- list(
    list('{"z": 1}', person, '{"a":5,"c":null}'),
    list("{c: 'yes', b: 3, a: '7',}", person, '{"a":7,"b":"3","c":true}'),
    list('["1", 2, true]', list(type = "array", items = list(type = "integer")), "[1,2,1]"),
    list("[30, '1e3', false]", list(type = "array", items = list(type = "number")), "[30.0,1000.0,0.0]"),
    list('{"b":1,"a":[true]}', list(type = "string"), '"{\\"a\\":[true],\\"b\\":1}"'),
    list("null", list(type = "string"), '""'),
    list("[\"YES\", \"\", 0.5]", list(type = "array", items = list(type = "boolean")), "[true,false,true]"),
    list("2", list(type = "enum", values = c("1", "2")), '"2"'),
    list('{"d": "not a date", "t": [1]}',
         list(type = "object", fields = list(d = list(type = "date"), t = list(type = "timestamp"))),
         '{"d":"not a date","t":[1]}'),
    list('{"a": 1, "b": 2}', list(type = "object", fields = NULL), "{}"),
    list('{"b": 1, "a": 2}', list(type = "object", fields = list(b = list(type = "any"), a = list(type = "any"))),
         '{"a":2,"b":1}'),
    list('"\u00e9t\u00e9"', list(type = "string"), '"\u00e9t\u00e9"')
  )
  for (case in cases) {
    expect_identical(repair_json_str(case[[1]], schema = case[[2]]), case[[3]], label = case[[1]])
    expect_identical(repair_json_str(case[[1]], schema = MendoraSchemaBuilt$new(case[[2]]), ensure_ascii = FALSE),
                     case[[3]], label = case[[1]])
  }
  expect_identical(Encoding(repair_json_str('"\u00e9"', schema = list(type = "string"))), "UTF-8")
})

test_that("coercion failures carry the validation prefix and the inner message only", {
  cases <- list(
    list('" 42"', list(type = "integer"), "Cannot parse ' 42' as integer"),
    list("2147483648", list(type = "integer"), "Integer value 2147483648 out of range for i32"),
    list("3.0", list(type = "integer"), "Cannot convert Number(3.0) to integer"),
    list("[1]", list(type = "number"), "Cannot convert Array [Number(1)] to number"),
    list('"NaN"', list(type = "number"), "Cannot parse 'NaN' as number"),
    list('"On"', list(type = "boolean"), "Cannot parse 'On' as boolean"),
    list("{}", list(type = "boolean"), "Cannot convert Object {} to boolean"),
    list("2.0", list(type = "enum", values = c("1", "2")),
         "Value '2.0' is not one of the allowed enum values: [\"1\", \"2\"]"),
    list('"High"', list(type = "enum", values = c("low", "high")),
         "Value 'High' is not one of the allowed enum values: [\"low\", \"high\"]"),
    list("null", list(type = "enum", values = "a"), "Cannot convert Null to enum value"),
    list('{"a": 1}', list(type = "array", items = list(type = "any")), "Expected array"),
    list('["1", 2, "x"]', list(type = "array", items = list(type = "integer")), "Cannot parse 'x' as integer"),
    list("[]", person, "Expected object for map schema"),
    list('{"a": null}', person, "Cannot convert Null to integer"),
    list('{"o": {"p": "50%"}}', list(type = "object", fields = list(o = list(type = "object", fields = list(
      p = list(type = "number"))))), "Cannot parse '50%' as number")
  )
  for (case in cases) {
    expect_mendora_error(repair_json_str(case[[1]], schema = case[[2]]), "validation",
                         paste0("Schema validation failed: ", case[[3]]), label = case[[1]])
  }
})

test_that("the schema is resolved only after a successful repair, on every entry point", {
  expect_mendora_error(repair_json_str("[1, 2", schema = "x"), "schema", "Invalid schema: Schema must be a list")
  expect_mendora_error(repair_json_str(strrep("[", 200), schema = "x"), "repair",
                       "Failed to repair JSON: JSON parse error: recursion limit exceeded at line 1 column 128")
  expect_mendora_error(repair_json_str("{}", schema = list(fields = list())), "schema",
                       "Invalid schema: Schema must have a 'type' field")
  expect_mendora_error(repair_json_raw(as.raw(c(0xC3, 0x28)), schema = "x"), "repair",
                       "Invalid UTF-8 data in raw bytes: IO error: stream did not contain valid UTF-8")

  path <- tempfile(fileext = ".json")
  on.exit(unlink(path))
  writeLines("{a: '5', extra: 1", path)
  h <- MendoraSchemaBuilt$new(list(type = "object", fields = list(a = list(type = "integer"))))
  expect_identical(repair_json_file(path, schema = h), '{"a":5}')
  expect_identical(repair_json_raw(charToRaw("{a: '5'}"), schema = h), '{"a":5}')
  expect_mendora_error(repair_json_file(path, schema = 1), "schema", "Invalid schema: Schema must be a list")
  expect_mendora_error(repair_json_raw(charToRaw("[1]"), schema = h), "validation",
                       "Schema validation failed: Expected object for map schema")
})
