# json_schema(): JSON Schema documents mapped onto definitions, node by node
# and end to end on model replies, and every refused construct named with
# its place.

test_that("each JSON Schema node maps onto its definition", {
  timestamp_formats <- c("rfc3339", "rfc3339_space")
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
    list('{"type": "integer", "enum": [1, 2, 3]}', schema("integer", values = 1:3)),
    list('{"enum": [1, 2, 3], "default": 2}', schema("integer", values = 1:3, default = 2L)),
    list('{"type": "number", "enum": [1, 2]}', schema("number", values = c(1, 2))),
    list('{"enum": [0.5, 1, null]}', schema("number", values = c(0.5, 1))),
    list('{"enum": [1, 3000000000]}', schema("number", values = c(1, 3e9))),
    list('{"const": 7, "type": "integer"}', schema("integer", values = 7L)),
    list('{"anyOf": [{"const": 1}, {"type": "null"}]}', schema("integer", values = 1L)),
    list('{"type": "string", "format": "date", "default": "2024-01-31"}', schema("date", default = "2024-01-31")),
    list('{"type": "string", "format": "date-time", "default": "2024-03-15T12:30:00+0200"}',
         schema("timestamp", format = timestamp_formats, tz = "UTC", default = 1710498600)),
    list('{"type": "string", "format": "date-time", "default": "2024-03-15 12:30:00+02:00"}',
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
         schema("object", fields = list(b = schema("string", TRUE), a = schema("integer")))),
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

test_that("fields keep the document's order, from text and from parsed lists alike", {
  parsed <- list(
    type = "object",
    properties = list(zeta = list(type = "string"), alpha = list(type = list("integer", "null"))),
    required = list("zeta", "alpha")
  )
  expected <- schema("object", fields = list(zeta = schema("string", TRUE), alpha = schema("integer")))
  text <- paste(
    '{"type": "object", "properties": {"zeta": {"type": "string"}, "alpha": {"type": ["integer", "null"]}},',
    '"required": ["zeta", "alpha"]}'
  )
  cases <- list(
    list(parsed, expected),
    list(text, expected),
    list(strsplit(text, " ")[[1]], expected),
    list('{"properties": {"m": {"properties": {"y": {}, "b": {}, "x": {}}, "additionalProperties": false}}}',
         schema("object", fields = list(m = schema("object", fields = list(y = schema("any"), b = schema("any"), x = schema("any")))))),
    # A key written twice keeps its first place and its last value.
    list('{"properties": {"b": {"type": "string"}, "a": {}, "b": {"type": "integer"}}}',
         schema("object", fields = list(b = schema("integer"), a = schema("any"))))
  )
  for (case in cases) {
    expect_identical(json_schema(case[[1]]), case[[2]], label = deparse(case[[1]])[[1]])
  }
})

test_that("schema text is read strictly, a malformed document failing with its position", {
  prefix <- "JSON Schema text is not valid JSON: "
  cases <- list(
    list("{type: 'string'", "key must be a string at line 1 column 2"),
    list('{"type": "string"', "EOF while parsing an object at line 1 column 17"),
    list('{"type": "string"} and more', "trailing characters at line 1 column 20"),
    list('{\n  "properties": {"a": {"type": "string"},}\n}', "trailing comma at line 2 column 42"),
    list('{"description": "two\nlines"}',
         "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 21"),
    list("", "EOF while parsing a value at line 1 column 0"),
    list(strrep("[", 200), "recursion limit exceeded at line 1 column 128")
  )
  for (case in cases) {
    expect_mendora_error(json_schema(case[[1]]), "schema", paste0(prefix, case[[2]]), label = case[[1]])
  }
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
    invoice = "A-17",
    total = 120.5,
    paid = TRUE,
    due = as.Date("2024-04-01"),
    sent = as.POSIXct(1710498600, origin = "1970-01-01", tz = "UTC"),
    status = "sent",
    lines = list(list(sku = "X", qty = 2L)),
    note = NULL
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
      "Failed to parse datetime '2024-03-15 10:30' with format '%Y-%m-%d %H:%M:%S%:z'"
    )
  )
})

test_that("schemas written by model generators, references and all, convert", {
  pet <- function(required = FALSE) {
    schema("object", required, fields = list(
      name = schema("string", TRUE),
      colour = schema("enum", values = c("red", "green"), default = "red")
    ))
  }
  colour_def <- '"Colour": {"enum": ["red", "green"], "title": "Colour", "type": "string"}'
  pet_def <- paste0(
    '"Pet": {"title": "Pet", "type": "object", "properties": {"name": {"title": "Name", "type": "string"},',
    ' "colour": {"$ref": "#/$defs/Colour", "default": "red"}}, "required": ["name"]}'
  )
  defs <- paste0('"$defs": {', colour_def, ", ", pet_def, "}")
  cases <- list(
    # Nested model, optional fields, an enum behind a reference.
    list(paste0('{', defs, ', "type": "object", "properties": {"owner": {"type": "string"},',
                ' "pet": {"$ref": "#/$defs/Pet"}}, "required": ["owner", "pet"]}'),
         schema("object", fields = list(owner = schema("string", TRUE), pet = pet(TRUE)))),
    # An optional model as a union with null, and a list of models.
    list(paste0('{', defs, ', "properties": {"best": {"anyOf": [{"$ref": "#/$defs/Pet"}, {"type": "null"}],',
                ' "default": null}, "pets": {"type": "array", "items": {"$ref": "#/$defs/Pet"}}},',
                ' "required": ["best", "pets"]}'),
         schema("object", fields = list(best = pet(), pets = schema("array", TRUE, items = pet(TRUE))))),
    # One definition used twice, and a field that is an enum by reference.
    list(paste0('{', defs, ', "properties": {"a": {"$ref": "#/$defs/Pet"}, "b": {"$ref": "#/$defs/Pet"},',
                ' "c": {"$ref": "#/$defs/Colour"}}, "required": ["a", "b", "c"]}'),
         schema("object", fields = list(a = pet(TRUE), b = pet(TRUE),
                                        c = schema("enum", TRUE, values = c("red", "green"))))),
    # The older style: definitions, a reference at the root, allOf around a reference.
    list(paste0('{"$ref": "#/definitions/Order", "definitions": {"Order": {"type": "object", "properties": {',
                '"status": {"allOf": [{"$ref": "#/definitions/Status"}], "default": "open"},',
                ' "lines": {"type": "array", "items": {"$ref": "#/definitions/Line"}}}, "required": ["lines"]},',
                ' "Status": {"enum": ["open", "shut"]},',
                ' "Line": {"type": "object", "properties": {"sku": {"type": "string"}}, "required": ["sku"]}}}'),
         schema("object", fields = list(
           status = schema("enum", values = c("open", "shut"), default = "open"),
           lines = schema("array", TRUE, items = schema("object", TRUE, fields = list(sku = schema("string", TRUE))))
         ))),
    # Any JSON Pointer into the document, with ~0 and ~1 escapes and array indices.
    list(paste0('{"properties": {"a": {"$ref": "#/x~1y/m~0n"}, "b": {"$ref": "#/list/1"},',
                ' "c": {"$ref": "#/properties/a"}}, "x/y": {"m~n": {"type": "integer"}},',
                ' "list": [{"type": "string"}, {"type": "boolean"}]}'),
         schema("object", fields = list(a = schema("integer"), b = schema("boolean"), c = schema("integer")))),
    # A reference to the root from a list.
    list('{"items": {"$ref": "#/$defs/Leaf"}, "$defs": {"Leaf": {"type": "number"}}}',
         schema("array", items = schema("number", TRUE)))
  )
  for (case in cases) {
    expect_identical(json_schema(case[[1]]), case[[2]], label = case[[1]])
  }
})

test_that("a node that allows several kinds becomes the kind any", {
  cases <- list(
    list('{"type": ["number", "string"]}', schema("any")),
    list('{"properties": {"v": {"type": ["string", "integer", "null"]}}, "required": ["v"]}',
         schema("object", fields = list(v = schema("any")))),
    list('{"properties": {"v": {"anyOf": [{"type": "integer"}, {"type": "string"}]}}, "required": ["v"]}',
         schema("object", fields = list(v = schema("any", TRUE)))),
    list('{"properties": {"v": {"oneOf": [{"$ref": "#/$defs/A"}, {"$ref": "#/$defs/B"}, {"type": "null"}]}},
           "required": ["v"], "$defs": {"A": {"type": "string"}, "B": {"type": "integer"}}}',
         schema("object", fields = list(v = schema("any")))),
    list('{"anyOf": [{"type": "null"}, {"type": "null"}]}', schema("any")),
    list('{"anyOf": [{"type": "string"}]}', schema("string")),
    list('{"oneOf": [{"type": "string"}, {"type": "string"}, {"type": "null"}]}', schema("string"))
  )
  for (case in cases) {
    expect_identical(json_schema(case[[1]]), case[[2]], label = case[[1]])
  }
})

test_that("cycles, references elsewhere and dangling references are refused with the reference", {
  recursive <- paste0(
    '{"$ref": "#/$defs/Node", "$defs": {"Node": {"type": "object", "properties": {"value": {"type": "integer"},',
    ' "children": {"type": "array", "items": {"$ref": "#/$defs/Node"}}}}}}'
  )
  cases <- list(
    list(recursive, paste(
      "JSON Schema at '#/$defs/Node/properties/children/items' closes a cycle of references",
      "('#/$defs/Node/properties/children/items' -> '#/$defs/Node'); a recursive schema has no counterpart"
    )),
    list('{"properties": {"a": {"$ref": "#/$defs/A"}}, "$defs": {"A": {"properties": {"b": {"$ref": "#/$defs/B"}}},
           "B": {"properties": {"a": {"$ref": "#/$defs/A"}}}}}', paste(
      "JSON Schema at '#/$defs/B/properties/a' closes a cycle of references",
      "('#/$defs/A/properties/b' -> '#/$defs/B', '#/$defs/B/properties/a' -> '#/$defs/A');",
      "a recursive schema has no counterpart"
    )),
    list('{"properties": {"self": {"$ref": "#"}}}', paste(
      "JSON Schema at '#/properties/self' closes a cycle of references ('#/properties/self' -> '#');",
      "a recursive schema has no counterpart"
    )),
    list('{"$ref": "#/$defs/A", "$defs": {"A": {"$ref": "#/$defs/A"}}}', paste(
      "JSON Schema at '#/$defs/A' closes a cycle of references ('#/$defs/A' -> '#/$defs/A');",
      "a recursive schema has no counterpart"
    )),
    list('{"properties": {"a": {"$ref": "common.json#/$defs/Address"}}}', paste(
      "JSON Schema at '#/properties/a' uses the reference 'common.json#/$defs/Address' to another document;",
      "only references within this document, such as '#/$defs/Name', are followed"
    )),
    list('{"items": {"$ref": "https://example.org/schemas/pet"}}', paste(
      "JSON Schema at '#/items' uses the reference 'https://example.org/schemas/pet' to another document;",
      "only references within this document, such as '#/$defs/Name', are followed"
    )),
    list('{"items": {"$ref": "#pet"}}', paste(
      "JSON Schema at '#/items' uses the reference '#pet', which names an anchor;",
      "only JSON Pointers within this document, such as '#/$defs/Name', are followed"
    )),
    list('{"items": {"$ref": "#/$defs/Pet"}, "$defs": {"pet": {}}}',
         "JSON Schema at '#/items' uses the reference '#/$defs/Pet', which points to nothing in this document"),
    list('{"items": {"$ref": "#/list/2"}, "list": [{}, {}]}',
         "JSON Schema at '#/items' uses the reference '#/list/2', which points to nothing in this document"),
    list('{"items": {"$ref": 5}}', "JSON Schema at '#/items' has a '$ref' that is not a string"),
    list('{"items": {"$ref": "#/$defs/N"}, "$defs": {"N": {"type": "nothing"}}}',
         "JSON Schema at '#/$defs/N' has the unknown type \"nothing\"")
  )
  for (case in cases) {
    expect_mendora_error(json_schema(case[[1]]), "schema", case[[2]], label = case[[1]])
  }
})

test_that("a document nested deeper than the conversion goes is refused naming the depth", {
  message <- "JSON Schema nests schemas more than 128 deep, which is not supported"
  nested <- function(depth) {
    node <- list(type = "string")
    for (i in seq_len(depth)) node <- list(type = "object", properties = list(a = node))
    node
  }
  chain <- paste0(
    '{"$ref": "#/$defs/d1", "$defs": {',
    paste0('"d', 1:200, '": {"$ref": "#/$defs/d', 2:201, '"}', collapse = ", "),
    ', "d201": {"type": "string"}}}'
  )
  cases <- list(nested(600), nested(5000), chain)
  for (case in cases) {
    expect_mendora_error(json_schema(case), "schema", message)
  }
  expect_identical(json_schema(nested(100))$fields$a$type, "object")
})

test_that("constructs without a counterpart are refused, named with their place", {
  unsupported <- function(path, keyword, reason) {
    sprintf("JSON Schema at '%s' uses '%s', which is not supported: %s", path, keyword, reason)
  }
  fields <- "object fields must be named in 'properties'"
  one_items <- "an array has one 'items' schema for all its elements"
  cases <- list(
    list('{"type": "array", "items": {"allOf": [{"type": "string"}, {"maxLength": 3}]}}',
         unsupported("#/items", "allOf", "a node has one type; only an 'allOf' holding a single schema is understood")),
    list('{"anyOf": []}', "JSON Schema at '#' has an 'anyOf' that is not a non-empty array of schemas"),
    list('{"oneOf": {"type": "string"}}', "JSON Schema at '#' has an 'oneOf' that is not a non-empty array of schemas"),
    list('{"type": "array", "items": {"$dynamicRef": "#meta"}}',
         unsupported("#/items", "$dynamicRef", "dynamic references are not followed; use '$ref'")),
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
    list('{"properties": {"a": {"type": "text"}}}', "JSON Schema at '#/properties/a' has the unknown type \"text\""),
    list('{"type": 3}', "JSON Schema at '#' has a 'type' that is neither a string nor an array of strings"),
    list('{"enum": ["a", 1]}', "JSON Schema at '#' has 'enum' holding 1; an enum holds strings only or numbers only"),
    list('{"enum": ["a", true]}', "JSON Schema at '#' has 'enum' holding true; an enum holds strings only or numbers only"),
    list('{"enum": [1, "a"]}', "JSON Schema at '#' has 'enum' holding \"a\"; an enum holds strings only or numbers only"),
    list('{"const": true}', "JSON Schema at '#' has 'const' holding true; an enum holds strings only or numbers only"),
    list('{"type": "integer", "enum": [1, 2.5]}',
         "JSON Schema at '#' has 'enum' holding 2.5, which is no whole number, under the type \"integer\""),
    list('{"type": "string", "enum": [1, 2]}', "JSON Schema at '#' has number enum values under the type \"string\""),
    list('{"enum": [1, 2], "default": 3}',
         "JSON Schema at '#' cannot be used: The default of a schema of type 'integer' must be one of its values 1, 2"),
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
})

test_that("a date-time reads RFC 3339 as generators and models write it, and refuses a time without a zone", {
  definition <- json_schema('{"type": "object", "properties": {"at": {"type": "string", "format": "date-time"}}}')
  at <- function(text) as.POSIXct(text, tz = "UTC")
  cases <- list(
    list("2024-03-16T09:00:00+02:00", at("2024-03-16 07:00:00")),
    list("2024-03-16T09:00:00-05:30", at("2024-03-16 14:30:00")),
    list("2024-03-16T09:00:00Z", at("2024-03-16 09:00:00")),
    list("2024-03-16T09:00:00.25Z", at("2024-03-16 09:00:00") + 0.25),
    list("2024-03-16T09:00:00.5+01:00", at("2024-03-16 08:00:00") + 0.5),
    list("2024-03-16 09:00:00Z", at("2024-03-16 09:00:00")),
    list("2024-03-16 09:00:00+02:00", at("2024-03-16 07:00:00")),
    list("2024-03-16 09:00:00.75-01:00", at("2024-03-16 10:00:00") + 0.75),
    list("2024-03-16T09:00:00", NA),
    list("2024-03-16 09:00:00", NA),
    list("2024-03-16", NA)
  )
  replies <- vapply(cases, function(case) sprintf('{"at": "%s"}', case[[1]]), "")
  frame <- suppressWarnings(repair_json(replies, definition, as = "data.frame", on_error = "na"))
  expected <- do.call(c, lapply(cases, function(case) if (is.na(case[[2]])) at(NA) else case[[2]]))
  expect_equal(frame$at, expected, tolerance = 1e-6)
  objects <- lapply(replies[1:8], function(reply) repair_json_str(reply, schema = definition, return_objects = TRUE)$at)
  expect_equal(do.call(c, objects), expected[1:8], tolerance = 1e-6)
  expect_identical(repair_problems(frame)$index, 9:11)
})

test_that("a date reads ISO dates", {
  definition <- json_schema('{"type": "object", "properties": {"on": {"type": "string", "format": "date"}}}')
  frame <- suppressWarnings(repair_json(
    c('{"on": "2024-03-16"}', '{"on": "2024-02-30"}', '{"on": "16/03/2024"}'), definition,
    as = "data.frame", on_error = "na"
  ))
  expect_identical(frame$on, as.Date(c("2024-03-16", NA, NA)))
  expect_identical(repair_problems(frame)$index, 2:3)
})

test_that("an enum of numbers checks the values in every form", {
  document <- '{
    "$defs": {"Level": {"type": "integer", "enum": [1, 2, 3], "title": "Level"}},
    "type": "object",
    "properties": {
      "level": {"$ref": "#/$defs/Level"},
      "ratio": {"type": "number", "enum": [0.5, 1.5]},
      "kind": {"const": 2}
    },
    "required": ["level"]
  }'
  definition <- json_schema(document)
  replies <- c('{"level": 2, "ratio": 1.5, "kind": 2}', '{"level": "3"}', '{"level": 4}',
               '{"level": 1, "ratio": 2}', '{"level": 1, "kind": 3}')
  text <- suppressWarnings(repair_json(replies, definition, on_error = "na"))
  expect_identical(text[1:2], c('{"kind":2,"level":2,"ratio":1.5}', '{"level":3}'))
  objects <- suppressWarnings(repair_json(replies, definition, as = "objects", on_error = "na"))
  expect_identical(objects[[2]], list(level = 3L))
  frame <- suppressWarnings(repair_json(replies, definition, as = "data.frame", on_error = "na"))
  expect_identical(frame$level[1:2], c(2L, 3L))
  for (out in list(text, objects, frame)) {
    problems <- repair_problems(out)
    expect_identical(problems$index[1:3], 3:5)
    expect_identical(problems$message[1:3], c(
      "Schema validation failed: Value 4 is not one of the allowed values: [1, 2, 3]",
      "Schema validation failed: Value 2.0 is not one of the allowed values: [0.5, 1.5]",
      "Schema validation failed: Value 3 is not one of the allowed values: [2]"
    ))
  }
  expect_mendora_error(
    repair_json_str('{"level": 4}', schema = definition), "validation",
    "Schema validation failed: Value 4 is not one of the allowed values: [1, 2, 3]"
  )
})

test_that("repair_json() takes an ellmer type or a JSON Schema as its schema directly", {
  document <- '{"type": "object", "properties": {"name": {"type": "string"},
    "age": {"type": "integer"}}, "required": ["name"]}'
  replies <- c("{name: 'Ann', age: '41',}", '{"name": "Bo"}')
  expected <- repair_json(replies, json_schema(document), as = "data.frame")
  expect_identical(repair_json(replies, document, as = "data.frame"), expected)
  parsed <- list(
    type = "object",
    properties = list(name = list(type = "string"), age = list(type = "integer")),
    required = list("name")
  )
  expect_identical(repair_json(replies, parsed, as = "data.frame"), expected)
  # As jsonlite::fromJSON() simplifies it.
  parsed$required <- "name"
  expect_identical(repair_json(replies, parsed, as = "data.frame"), expected)
  # Definitions stay definitions, however they are written.
  definition <- list(type = "object", fields = list(name = list(type = "string")))
  expect_identical(repair_json(replies, definition), repair_json(replies, MendoraSchemaBuilt$new(definition)))
  expect_identical(repair_json("[1]", list(type = "array", items = list(type = "integer"))), "[1]")
  expect_mendora_error(
    repair_json(replies, '{"type": "object", "properties": {"a": {"not": {}}}}'), "schema",
    "JSON Schema at '#/properties/a' uses 'not', which is not supported: negated schemas have no counterpart"
  )

  skip_if_not_installed("ellmer")
  person <- ellmer::type_object(name = ellmer::type_string(), age = ellmer::type_integer(required = FALSE))
  expect_identical(repair_json(replies, person, as = "data.frame"),
                   repair_json(replies, ellmer_schema(person), as = "data.frame"))
})
