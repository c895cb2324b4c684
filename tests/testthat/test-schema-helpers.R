# schema(): the definition lists it writes, that the library builds them as
# written, and every refusal with its message.

test_that("schema() writes the definition one would write by hand", {
  cases <- list(
    list(schema("string"), list(type = "string", required = FALSE)),
    list(schema("integer", TRUE, 5), list(type = "integer", required = TRUE, default = 5L)),
    list(schema("integer", default = -7L), list(type = "integer", required = FALSE, default = -7L)),
    list(schema("number", default = 2L), list(type = "number", required = FALSE, default = 2)),
    list(schema("number", default = Inf), list(type = "number", required = FALSE, default = Inf)),
    list(schema("boolean", default = FALSE), list(type = "boolean", required = FALSE, default = FALSE)),
    list(schema("enum", values = factor(c("lo", "hi")), default = "hi"),
         list(type = "enum", required = FALSE, values = c("lo", "hi"), default = "hi")),
    list(schema("date", default = as.Date("2024-03-15")),
         list(type = "date", required = FALSE, default = "2024-03-15")),
    list(schema("date", format = c("us_date", "%d.%m.%Y"), default = "2024-03-15"),
         list(type = "date", required = FALSE, format = c("us_date", "%d.%m.%Y"), default = "2024-03-15")),
    list(schema("timestamp", tz = "Europe/Paris", format = "unix",
                default = as.POSIXct("2024-03-15 10:30:00", tz = "UTC")),
         list(type = "timestamp", required = FALSE, format = "unix", tz = "Europe/Paris",
              default = 1710498600)),
    list(schema("array", items = schema("integer", TRUE)),
         list(type = "array", required = FALSE, items = list(type = "integer", required = TRUE))),
    list(schema("object"), list(type = "object", required = FALSE, fields = list())),
    list(schema("object", fields = list(b = list(type = "string"), a = schema("any"))),
         list(type = "object", required = FALSE,
              fields = list(b = list(type = "string"), a = list(type = "any", required = FALSE)))),
    list(schema("any", required = TRUE), list(type = "any", required = TRUE))
  )
  for (case in cases) {
    expect_identical(case[[1]], case[[2]], label = deparse1(case[[2]]))
    expect_s3_class(MendoraSchemaBuilt$new(case[[1]]), "MendoraSchemaBuilt")
  }
})

test_that("a nested definition checks and types a reply as the hand-written one does", {
  helper <- schema("object", fields = list(
    id = schema("integer", required = TRUE),
    status = schema("enum", values = c("open", "closed"), required = TRUE, default = "open"),
    born = schema("date", format = c("iso8601", "us_date")),
    seen = schema("timestamp", format = "unix"),
    tags = schema("array", items = schema("string"))
  ))
  by_hand <- list(type = "object", fields = list(
    id = list(type = "integer", required = TRUE),
    status = list(type = "enum", values = c("open", "closed"), required = TRUE, default = "open"),
    born = list(type = "date", format = c("iso8601", "us_date")),
    seen = list(type = "timestamp", format = "unix"),
    tags = list(type = "array", items = list(type = "string"))
  ))
  reply <- "Result: {id: '12', born: '03/15/1983', seen: '1710498600', tags: ['x', 3], extra: 1}"
  expect_identical(MendoraSchemaBuilt$new(helper)$format(), MendoraSchemaBuilt$new(by_hand)$format())
  result <- repair_json_str(reply, schema = helper, return_objects = TRUE)
  expect_identical(result, repair_json_str(reply, schema = by_hand, return_objects = TRUE))
  expect_identical(names(result), c("id", "status", "born", "seen", "tags"))
  expect_identical(result$status, "open")
  expect_identical(result$born, as.Date("1983-03-15"))
  expect_identical(result$tags, c("x", "3"))
  expect_identical(repair_json_str(reply, schema = helper), repair_json_str(reply, schema = by_hand))
})

test_that("schema() refuses what the library would misread or ignore, naming it", {
  kinds <- "'integer', 'number', 'string', 'boolean', 'enum', 'date', 'timestamp', 'array', 'object', 'any'"
  cases <- list(
    list(quote(schema("Integer")), paste0("Unknown schema type 'Integer': use one of ", kinds)),
    list(quote(schema(c("string", "integer"))), paste0("'type' must be a single string, one of ", kinds)),
    list(quote(schema(NA_character_)), paste0("'type' must be a single string, one of ", kinds)),
    list(quote(schema("string", required = NA)), "'required' must be TRUE or FALSE"),
    list(quote(schema("string", required = "yes")), "'required' must be TRUE or FALSE"),
    list(quote(schema("string", "x")), "'required' must be TRUE or FALSE"),
    list(quote(schema("integer", default = 2.5)),
         "The default of a schema of type 'integer' must be a whole number within R's integer range, such as 5L"),
    list(quote(schema("integer", default = 3e9)),
         "The default of a schema of type 'integer' must be a whole number within R's integer range, such as 5L"),
    list(quote(schema("integer", default = "5")),
         "The default of a schema of type 'integer' must be a whole number within R's integer range, such as 5L"),
    list(quote(schema("integer", default = NA_integer_)),
         "The default of a schema of type 'integer' must be a whole number within R's integer range, such as 5L"),
    list(quote(schema("number", default = "1")), "The default of a schema of type 'number' must be a number"),
    list(quote(schema("number", default = c(1, 2))), "The default of a schema of type 'number' must be a number"),
    list(quote(schema("string", default = 1)), "The default of a schema of type 'string' must be a single string"),
    list(quote(schema("boolean", default = 1)), "The default of a schema of type 'boolean' must be TRUE or FALSE"),
    list(quote(schema("enum", values = c("low", "high"), default = "medium")),
         "The default of a schema of type 'enum' must be one of its values 'low', 'high'"),
    list(quote(schema("date", default = "01/02/2024")),
         "The default of a schema of type 'date' must be a Date or a text such as \"2024-01-31\""),
    list(quote(schema("timestamp", default = "2024-01-01")),
         "The default of a schema of type 'timestamp' must be a POSIXct or a number of seconds since 1970-01-01 UTC"),
    list(quote(schema("array", items = schema("any"), default = list())),
         "A schema of type 'array' takes no default"),
    list(quote(schema("any", default = 1)), "A schema of type 'any' takes no default"),
    list(quote(schema("string", values = "a")), "A schema of type 'string' takes no entry 'values'"),
    list(quote(schema("date", tz = "UTC")), "A schema of type 'date' takes no entry 'tz'; its entries are 'format'"),
    list(quote(schema("object", items = schema("any"))),
         "A schema of type 'object' takes no entry 'items'; its entries are 'fields'"),
    list(quote(schema("array", FALSE, NULL, schema("any"))),
         "Every entry of a schema of type 'array' after 'default' must be named"),
    list(quote(schema("timestamp", tz = "UTC", tz = "UTC")), "Entry 'tz' is given twice"),
    list(quote(schema("enum")),
         "A schema of type 'enum' needs 'values': a character vector of one or more strings, without NA"),
    list(quote(schema("enum", values = 1:2)),
         "A schema of type 'enum' needs 'values': a character vector of one or more strings, without NA"),
    list(quote(schema("enum", values = c("a", NA))),
         "A schema of type 'enum' needs 'values': a character vector of one or more strings, without NA"),
    list(quote(schema("date", format = 1)),
         "'format' must be a character vector of format names or strptime() patterns, without NA"),
    list(quote(schema("timestamp", tz = 1)), "'tz' must be a single time-zone name, such as \"UTC\" or \"Europe/Paris\""),
    list(quote(schema("array")), "A schema of type 'array' needs 'items', a schema definition such as schema(\"string\")"),
    list(quote(schema("array", items = list(typ = "string"))),
         "'items' is not a valid schema definition: Invalid schema: Schema must have a 'type' field"),
    list(quote(schema("object", fields = c(a = "string"))), "'fields' must be a named list of schema definitions"),
    list(quote(schema("object", fields = list(schema("any")))), "Every element of 'fields' must be named"),
    list(quote(schema("object", fields = list(a = schema("any"), a = schema("any")))), "Field 'a' is given twice"),
    list(quote(schema("object", fields = list(a = "string"))),
         "Field 'a' is not a valid schema definition: Invalid schema: Schema must be a list"),
    list(quote(schema("object", fields = list(a = NULL))),
         "Field 'a' must be a schema definition, such as schema(\"string\")"),
    list(quote(schema("object", fields = list(a = list(type = "array", items = list(type = "enum"))))),
         "Field 'a' is not a valid schema definition: Invalid schema: Enum schema must have 'values' field")
  )
  for (case in cases) {
    expect_mendora_error(eval(case[[1]]), "schema", case[[2]], label = deparse1(case[[1]]))
  }
})

test_that("an unknown time zone is refused where the system lists its zones", {
  skip_if(length(OlsonNames()) == 0, "no time-zone list on this system")
  expect_mendora_error(schema("timestamp", tz = "Mars/Olympus_Mons"), "schema",
                       "Unknown time zone 'Mars/Olympus_Mons': see OlsonNames()")
  expect_identical(schema("timestamp", tz = "America/New_York")$tz, "America/New_York")
})

test_that("a child schema() wrote is checked at its own node; a hand-written one is checked whole", {
  wrote <- schema("array", items = schema("array", items = schema("string")))
  changed_node <- wrote
  changed_node$type <- "nope"
  changed_values <- schema("enum", values = "a")
  changed_values$values <- 1:2
  changed_required <- wrote
  changed_required$required <- TRUE
  changed_below <- wrote
  changed_below$items$items$type <- "nope"
  cases <- list(
    list(fields = list(a = changed_node),
         error = "Field 'a' is not a valid schema definition: Invalid schema: Unknown schema type: nope"),
    list(fields = list(a = changed_values),
         error = "Field 'a' is not a valid schema definition: Invalid schema: Enum 'values' must be a character vector"),
    list(fields = list(a = wrote, b = list(type = "array", items = list(type = "enum")), c = NULL),
         error = "Field 'b' is not a valid schema definition: Invalid schema: Enum schema must have 'values' field"),
    list(fields = list(a = wrote, b = list(type = "string"), c = NULL),
         error = "Field 'c' must be a schema definition, such as schema(\"string\")"),
    list(fields = list(a = changed_required, b = list(type = "string")), error = NULL),
    # Below a node schema() wrote nothing is walked again: the builder refuses it.
    list(fields = list(a = changed_below), error = NULL, build_error = "Invalid schema: Unknown schema type: nope")
  )
  for (case in cases) {
    label <- deparse1(case$fields)
    if (is.null(case$error)) {
      definition <- schema("object", fields = case$fields)
      expect_identical(definition$fields, case$fields, label = label)
      if (is.null(case$build_error)) {
        expect_s3_class(MendoraSchemaBuilt$new(definition), "MendoraSchemaBuilt")
      } else {
        expect_error(MendoraSchemaBuilt$new(definition), case$build_error, fixed = TRUE, label = label)
        expect_error(repair_json_str("{}", schema = definition), case$build_error, fixed = TRUE, label = label)
      }
    } else {
      expect_error(schema("object", fields = case$fields), case$error, fixed = TRUE, label = label)
    }
  }
})

test_that("deep and wide definitions from schema() equal the hand-written ones", {
  by_schema <- schema("string")
  by_hand <- list(type = "string", required = FALSE)
  for (i in 1:3000) {
    by_schema <- schema("array", items = by_schema)
    by_hand <- list(type = "array", required = FALSE, items = by_hand)
  }
  expect_identical(by_schema, by_hand)
  expect_identical(repair_json_str("[[], [[]]", schema = by_schema), "[[],[[]]]")
  names <- sprintf("f%05d", 1:20000)
  wide <- schema("object", fields = setNames(lapply(names, function(n) schema("integer")), names))
  expect_identical(length(wide$fields), 20000L)
  expect_identical(repair_json_str("{f19999: '7'}", schema = wide, return_objects = TRUE)$f19999, 7L)
  expect_error(schema("object", fields = c(wide$fields, list(zz = list(type = "nope")))),
               "Field 'zz' is not a valid schema definition: Invalid schema: Unknown schema type: nope", fixed = TRUE)
})
