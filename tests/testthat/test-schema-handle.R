# MendoraSchemaBuilt handles: made once, shown, reused, refused when they are
# no handle, and released by R's collector.

format_routine <- function(x) .Call("wrap__MendoraSchemaBuilt__format", x, PACKAGE = "mendora")

object_a <- list(type = "object", fields = list(a = list(type = "integer")))

test_that("a handle is a classed external pointer that shows its schema", {
  h <- MendoraSchemaBuilt$new(object_a)
  expect_identical(class(h), "MendoraSchemaBuilt")
  expect_identical(typeof(h), "externalptr")
  expect_identical(h$format(), '{\n  "a": "integer"\n}')
  expect_identical(h[["format"]](), '{\n  "a": "integer"\n}')
  expect_output(print(h), '{\n  "a": "integer"\n}', fixed = TRUE)
  expect_identical(Encoding(MendoraSchemaBuilt$new(list(type = "enum", values = "\u00e9"))$format()), "UTF-8")
})

test_that("format shows a built definition byte for byte", {
  definition <- list(type = "object", fields = list(
    name = list(type = "string", required = TRUE),
    age = list(type = "integer", default = 0L),
    status = list(type = "enum", values = c("active", "inactive", "pending"), default = "active"),
    tags = list(type = "array", items = list(type = "string")),
    address = list(type = "object", fields = list(
      city = list(type = "string"),
      zip = list(type = "string", required = TRUE)
    )),
    score = list(type = "number", default = 0.5),
    created = list(type = "timestamp", format = "%Y-%m-%d %H:%M:%S", tz = "America/New_York"),
    active = list(type = "boolean", default = TRUE)
  ))
  expected <- paste(
    "{",
    '  "name": "string" (required),',
    '  "age": "integer" [default: 0],',
    '  "status": "enum" ["active", "inactive", "pending"] [default: "active"],',
    '  "tags": ',
    "  [",
    '    "string"',
    "  ],",
    '  "address": ',
    "  {",
    '    "city": "string",',
    '    "zip": "string" (required)',
    "  },",
    '  "score": "number" [default: 0.5],',
    '  "created": "timestamp",',
    '  "active": "boolean" [default: true]',
    "}",
    sep = "\n"
  )
  expect_identical(MendoraSchemaBuilt$new(definition)$format(), expected)
})

test_that("a handle serves any number of calls and is left unchanged by them", {
  h <- MendoraSchemaBuilt$new(object_a)
  for (i in 1:3) {
    expect_identical(repair_json_str('{"a": "5"}', schema = h), '{"a":5}')
    expect_identical(repair_json_str('{"a": "5"}', schema = object_a), '{"a":5}')
    expect_mendora_error(repair_json_str('{"a": "x"}', schema = h), "validation",
                         "Schema validation failed: Cannot parse 'x' as integer")
  }
  expect_identical(h$format(), '{\n  "a": "integer"\n}')
})

test_that("format refuses what is not a live handle", {
  sym <- getNativeSymbolInfo("wrap__repair_json_str", "mendora")$address
  reloaded <- local({
    f <- tempfile(fileext = ".rds")
    on.exit(unlink(f))
    saveRDS(MendoraSchemaBuilt$new(object_a), f)
    readRDS(f)
  })
  cases <- list(
    list(1, "Expected an external pointer, got double"),
    list(NULL, "Expected an external pointer, got NULL"),
    list(object_a, "Expected an external pointer, got list"),
    list("x", "Expected an external pointer, got character"),
    list(reloaded, "expected non-null pointer in externalptr, instead <pointer: 0x0>"),
    list(sym, "Incorrect external pointer type mendora::schema::MendoraSchemaBuilt")
  )
  for (case in cases) {
    expect_mendora_error(format_routine(case[[1]]), "argument", case[[2]], label = deparse1(case[[1]]))
  }
  expect_mendora_error(reloaded$format(), "argument", "expected non-null pointer in externalptr, instead <pointer: 0x0>")
  # At the entry points anything that is no handle is taken for a definition.
  for (schema in list(reloaded, sym)) {
    expect_mendora_error(repair_json_str("{}", schema = schema), "schema", "Invalid schema: Schema must be a list")
    expect_mendora_error(repair_json_str("{}", schema = schema, return_objects = TRUE), "schema",
                         "Invalid schema: Schema must be a list")
  }
})

test_that("handles survive collection while reachable and are released after", {
  kept <- lapply(1:50, function(i) MendoraSchemaBuilt$new(list(type = "enum", values = as.character(i))))
  for (i in 1:200) MendoraSchemaBuilt$new(object_a)
  invisible(gc())
  invisible(gc())
  expect_identical(kept[[50]]$format(), '"enum" ["50"]')
  expect_identical(repair_json_str("50", schema = kept[[50]]), '"50"')
  rm(kept)
  invisible(gc())
  h <- MendoraSchemaBuilt$new(object_a)
  expect_identical(h$format(), '{\n  "a": "integer"\n}')
})

test_that("a display text longer than an R string can hold is refused, not built", {
  s <- list(type = "integer")
  for (i in 1:40000) s <- list(type = "array", items = s)
  h <- MendoraSchemaBuilt$new(s)
  expect_mendora_error(h$format(), "conversion", "Result too long for an R character string")
  s <- list(type = "integer")
  for (i in 1:2000) s <- list(type = "array", items = s)
  text <- MendoraSchemaBuilt$new(s)$format()
  # 2000 opening and 2000 closing lines at indents 0..1999 (each bracket with a
  # line break), and the leaf line indented 2000 levels.
  expect_identical(nchar(text), 2L * sum(2L * (0:1999)) + 2L * 2000L * 2L + 4000L + 9L)
})
