# json_schema(): JSON Schema documents mapped onto definitions, node by node
# and end to end on model replies, and every refused construct named with
# its place.

test_that("each JSON Schema node maps onto its definition", {
  timestamp_formats <- c("%Y-%m-%dT%H:%M:%OSZ", "%Y-%m-%dT%H:%M:%OS%z")
  cases <- list(
    list('{"type": "string"}', schema("string")),
    list('{"type": "string", "format": "email", "default": "a@b.c"}', schema("string", default = "a@b.c")),
    list('{"type": "integer", "default": 5, "minimum": 0}', schema("integer", default = 5L)),
    list('{"type": "number", "default": 5}', schema("number", default = 5)),
    list('{"type": "boolean", "default": true}', schema("boolean", default = TRUE)),
    list('{"type": ["boolean", "null"]}', schema("boolean")),
    list('{"type": "null"}', schema("any")),
    list("{}", schema("any")),
    list("true", schema("any")),
    list('{"description": "anything"}', schema("any")),
    list('{"enum": ["a", "b"], "default": "b"}', schema("enum", values = c("a", "b"), default = "b")),
    list('{"type": "string", "enum": ["a", null]}', schema("enum", values = "a")),
    list('{"const": "fixed"}', schema("enum", values = "fixed")),
    list('{"type": "string", "format": "date", "default": "2024-01-31"}', schema("date", default = "2024-01-31")),
    list('{"type": "string", "format": "date-time", "default": "2024-03-15T12:30:00+0200"}',
         schema("timestamp", format = timestamp_formats, tz = "UTC", default = 1710498600)),
    list('{"type": "string", "format": "date-time", "default": 0}',
         schema("timestamp", format = timestamp_formats, tz = "UTC", default = 0)),
    list('{"type": "array"}', schema("array", items = schema("any"))),
    list('{"items": {"type": "integer"}, "minItems": 1}', schema("array", items = schema("integer", TRUE))),
    list('{"type": "array", "items": {"type": ["integer", "null"]}}', schema("array", items = schema("integer"))),
    list('{"type": "object"}', schema("any")),
    list('{"type": "object", "additionalProperties": true}', schema("any")),
    list('{"type": "object", "additionalProperties": false}', schema("object")),
    list('{"type": "object", "properties": {}, "additionalProperties": false}', schema("object")),
    list('{"properties": {"b": {"type": "string"}, "a": {"type": "integer"}}, "required": ["b"]}',
         schema("object", fields = list(a = schema("integer"), b = schema("string", TRUE)))),
    list('{"type": "object", "properties": {"n": {"type": ["string", "null"]}}, "required": ["n"]}',
         schema("object", fields = list(n = schema("string")))),
    list('{"properties": {"n": {"anyOf": [{"type": "integer"}, {"type": "null"}], "default": 3}}, "required": ["n"]}',
         schema("object", fields = list(n = schema("integer", default = 3L)))),
    list('{"properties": {"n": {"oneOf": [{"type": "null"}, {"type": "string", "format": "date"}]}}}',
         schema("object", fields = list(n = schema("date")))),
    list('{"properties": {"n": {"type": "integer", "nullable": true}}, "required": ["n"]}',
         schema("object", fields = list(n = schema("integer"))))
  )
  for (case in cases) {
    expect_identical(json_schema(case[[1]]), case[[2]], label = case[[1]])
  }
})

test_that("a parsed document keeps its property order; text comes in key order", {
  parsed <- list(
    type = "object",
    properties = list(zeta = list(type = "string"), alpha = list(type = list("integer", "null"))),
    required = list("zeta", "alpha")
  )
  expect_identical(
    json_schema(parsed),
    schema("object", fields = list(zeta = schema("string", TRUE), alpha = schema("integer")))
  )
  text <- '{"type": "object", "properties": {"zeta": {"type": "string"}, "alpha": {"type": "integer"}}}'
  expect_identical(names(json_schema(text)$fields), c("alpha", "zeta"))
  expect_identical(json_schema(strsplit(text, " ")[[1]]), json_schema(text))
})

test_that("a structured-output schema checks and types a model's reply", {
  document <- '{
    "type": "object",
    "properties": {
      "invoice": {"type": "string"},
      "total": {"type": "number"},
      "paid": {"type": "boolean"},
      "due": {"type": "string", "format": "date"},
      "sent": {"type": "string", "format": "date-time"},
      "status": {"type": "string", "enum": ["draft", "sent", "paid"]},
      "lines": {"type": "array", "items": {
        "type": "object",
        "properties": {"sku": {"type": "string"}, "qty": {"type": "integer"}},
        "required": ["sku", "qty"],
        "additionalProperties": false
      }},
      "note": {"anyOf": [{"type": "string"}, {"type": "null"}]}
    },
    "required": ["invoice", "total", "paid", "due", "sent", "status", "lines", "note"],
    "additionalProperties": false
  }'
  definition <- json_schema(document)
  reply <- paste0(
    "Here is the invoice:\n```json\n",
    "{invoice: 'A-17', total: '120.50', paid: 'yes', due: '2024-04-01', ",
    "sent: '2024-03-15T10:30:00Z', status: 'sent', lines: [{sku: 'X', qty: '2', colour: 'red'}], ",
    "note: None, internal: 1,}\n```"
  )
  result <- repair_json_str(reply, schema = definition, return_objects = TRUE)
  expect_identical(result, list(
    due = as.Date("2024-04-01"),
    invoice = "A-17",
    lines = list(list(qty = 2L, sku = "X")),
    note = NULL,
    paid = TRUE,
    sent = as.POSIXct(1710498600, origin = "1970-01-01", tz = "UTC"),
    status = "sent",
    total = 120.5
  ))
  expect_identical(
    repair_json_str(reply, schema = definition),
    paste0(
      '{"due":"2024-04-01","invoice":"A-17","lines":[{"qty":2,"sku":"X"}],"note":"",',
      '"paid":true,"sent":"2024-03-15T10:30:00Z","status":"sent","total":120.5}'
    )
  )
  expect_mendora_error(
    repair_json_str('{"sent": "2024-03-15 10:30"}', schema = definition, return_objects = TRUE), "validation",
    paste0(
      "Schema validation failed: Could not parse '2024-03-15 10:30' as datetime: ",
      "Failed to parse datetime '2024-03-15 10:30' with format '%Y-%m-%dT%H:%M:%OS%z'"
    )
  )
})

test_that("constructs without a counterpart are refused, named with their place", {
  unsupported <- function(path, keyword, reason) {
    sprintf("JSON Schema at '%s' uses '%s', which is not supported: %s", path, keyword, reason)
  }
  union <- "a node has one type; the only union understood is one schema with {\"type\": \"null\"}"
  fields <- "object fields must be named in 'properties'"
  one_items <- "an array has one 'items' schema for all its elements"
  cases <- list(
    list('{"properties": {"pet": {"$ref": "#/$defs/Pet"}}, "$defs": {"Pet": {"type": "string"}}}',
         unsupported("#/properties/pet", "$ref", "references are not followed; write the referenced schema in its place")),
    list('{"oneOf": [{"type": "string"}, {"type": "integer"}]}', unsupported("#", "oneOf", union)),
    list('{"anyOf": [{"type": "null"}, {"type": "null"}]}', unsupported("#", "anyOf", union)),
    list('{"anyOf": [{"type": "string"}]}', unsupported("#", "anyOf", union)),
    list('{"type": "array", "items": {"allOf": [{"type": "string"}]}}',
         unsupported("#/items", "allOf", "a node has one type; combined schemas have no counterpart")),
    list('{"properties": {"a/b": {"not": {"type": "string"}}}}',
         unsupported("#/properties/a~1b", "not", "negated schemas have no counterpart")),
    list('{"if": {"type": "string"}, "then": {"minLength": 1}}', unsupported("#", "if", "conditional schemas have no counterpart")),
    list('{"type": "object", "patternProperties": {"^x": {"type": "string"}}}', unsupported("#", "patternProperties", fields)),
    list('{"type": "object", "properties": {"a": {"type": "string"}}, "dependentRequired": {"a": ["b"]}}',
         unsupported("#", "dependentRequired", fields)),
    list('{"type": "array", "prefixItems": [{"type": "string"}]}', unsupported("#", "prefixItems", one_items)),
    list('{"type": "array", "contains": {"type": "string"}}', unsupported("#", "contains", one_items)),
    list('{"type": "array", "items": [{"type": "string"}, {"type": "integer"}]}',
         sprintf("JSON Schema at '#' uses 'items' as an array, which is not supported: %s", one_items)),
    list('{"type": "object", "additionalProperties": {"type": "number"}}',
         sprintf("JSON Schema at '#' uses a schema as 'additionalProperties', which is not supported: %s", fields)),
    list('{"type": ["string", "integer", "null"]}',
         "JSON Schema at '#' has the type list [\"string\", \"integer\"]; a node has one type besides \"null\""),
    list('{"properties": {"a": {"type": "text"}}}', "JSON Schema at '#/properties/a' has the unknown type \"text\""),
    list('{"type": 3}', "JSON Schema at '#' has a 'type' that is neither a string nor an array of strings"),
    list('{"enum": [1, 2, 3]}', "JSON Schema at '#' has 'enum' holding 1; mendora enums hold strings only"),
    list('{"enum": ["a", true]}', "JSON Schema at '#' has 'enum' holding true; mendora enums hold strings only"),
    list('{"const": 2.5}', "JSON Schema at '#' has 'const' holding 2.5; mendora enums hold strings only"),
    list('{"enum": [null]}', "JSON Schema at '#' has 'enum' with no value besides null"),
    list('{"type": "integer", "enum": ["1"]}', "JSON Schema at '#' has string enum values under the type \"integer\""),
    list('{"properties": {"a": {"type": "string"}}, "required": ["a", "b"]}',
         "JSON Schema at '#' lists 'b' in 'required', which is not among its properties"),
    list('{"properties": ["a"]}', "JSON Schema at '#' has 'properties' that are not an object"),
    list('{"properties": {"a": {}}, "required": [1]}', "JSON Schema at '#' has a 'required' that is not an array of strings"),
    list('{"properties": {"a": false}}', "JSON Schema at '#/properties/a' is false, which accepts no value"),
    list('{"type": "array", "items": 3}', "JSON Schema at '#/items' must be an object"),
    list('"string"', "JSON Schema at '#' must be an object"),
    list('{"type": "integer", "default": 2.5}', paste(
      "JSON Schema at '#' cannot be used: The default of a schema of type 'integer' must be",
      "a whole number within R's integer range, such as 5L"
    )),
    list('{"enum": ["a", "b"], "default": "c"}',
         "JSON Schema at '#' cannot be used: The default of a schema of type 'enum' must be one of its values 'a', 'b'"),
    list('{"type": "string", "format": "date", "default": "31.01.2024"}', paste(
      "JSON Schema at '#' cannot be used: The default of a schema of type 'date' must be",
      "a Date or a text such as \"2024-01-31\""
    )),
    list('{"type": "string", "format": "date-time", "default": "2024-03-15T10:30:00"}',
         "JSON Schema at '#' has the default \"2024-03-15T10:30:00\", which is no date-time with a zone")
  )
  for (case in cases) {
    expect_mendora_error(json_schema(case[[1]]), "schema", case[[2]], label = case[[1]])
  }
  expect_mendora_error(json_schema(NA_character_), "argument",
                       "'x' must be JSON Schema text or a parsed JSON Schema document")
  expect_identical(json_schema("{type: 'string'"), schema("string"))
  expect_mendora_error(json_schema('{"description": "two\nlines"}'), "repair", "Failed to repair JSON: ")
})
