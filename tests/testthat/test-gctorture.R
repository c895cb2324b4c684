# The R-object and schema roads with a garbage collection at every
# allocation: an object left unprotected while the library builds the next
# one is collected at once, and the result differs from the quiet run (or R
# crashes). Inputs stay small; a collection per allocation is slow.

# Runs the call once normally and once under gctorture; the two results, or
# the two errors' classes and messages, must agree.
under_torture <- function(call) {
  describe_error <- function(e) paste0("error: ", paste(class(e), collapse = "/"), ": ", conditionMessage(e))
  quiet <- tryCatch(call(), error = describe_error)
  tortured <- local({
    gctorture(TRUE)
    on.exit(gctorture(FALSE))
    tryCatch(call(), error = describe_error)
  })
  list(quiet = quiet, tortured = tortured)
}

expect_survives_torture <- function(call, label) {
  results <- under_torture(call)
  expect(
    identical(results$tortured, results$quiet),
    sprintf("%s\n  quiet:    %s\n  tortured: %s", label, deparse1(results$quiet), deparse1(results$tortured))
  )
  invisible(results$quiet)
}

# A collection per allocation under valgrind would take hours.
skip_torture <- function() {
  skip_on_cran()
  skip_if(nzchar(Sys.getenv("MENDORA_UNDER_VALGRIND")), "too slow under valgrind")
}

test_that("schema-less R objects are built safely", {
  skip_torture()
  reply <- "Sure:\n```json\n{name: 'Zoë', tags: ['a', 'b',], n: [1, 2.5, null], big: 3000000000, deep: [[{}], {x: [true]}]}\n```"
  path <- tempfile(fileext = ".json")
  on.exit(unlink(path))
  writeLines(reply, path, useBytes = TRUE)
  record <- '{"i": 7, "d": 2.5, "s": "en", "u": "\u00e9t\u00e9", "n": null, "l": [1, "en", 2.5]}'
  repeated_records <- paste0("[", paste(rep(record, 70), collapse = ", "), "]")
  calls <- list(
    double = function() repair_json_str(reply, return_objects = TRUE),
    string = function() repair_json_str(reply, return_objects = TRUE, int64 = "string"),
    text = function() repair_json_str(reply),
    raw = function() repair_json_raw(charToRaw(enc2utf8(reply)), return_objects = TRUE),
    file = function() repair_json_file(path, return_objects = TRUE),
    strings = function() repair_json_str('["x", "é", "\\u00e9", "y"]', return_objects = TRUE),
    mixed = function() repair_json_str('[1, "a", null, [2], {"k": false}]', return_objects = TRUE),
    # Large enough for repeated scalars to be shared.
    repeated = function() repair_json_str(repeated_records, return_objects = TRUE)
  )
  if (requireNamespace("bit64", quietly = TRUE)) {
    calls$bit64 <- function() repair_json_str("[1, 9007199254740993, -5]", return_objects = TRUE, int64 = "bit64")
  }
  for (name in names(calls)) expect_survives_torture(calls[[name]], name)
  expect_identical(
    repair_json_str(reply, return_objects = TRUE),
    list(big = 3e9, deep = list(list(setNames(list(), character(0))), list(x = TRUE)), n = list(1L, 2.5, NULL),
         name = "Zoë", tags = c("a", "b"))
  )
})

test_that("schema builds, handles and schema-directed objects are built safely", {
  skip_torture()
  person <- list(type = "object", fields = list(
    name = list(type = "string", required = TRUE, default = "anon"),
    age = list(type = "integer"),
    level = list(type = "enum", values = c("low", "high"), default = "low", required = TRUE),
    scores = list(type = "array", items = list(type = "number")),
    born = list(type = "date"),
    seen = list(type = "timestamp", tz = "UTC"),
    extra = list(type = "any")
  ))
  json <- "{name: 'Ann', age: '41', scores: [1, '2.5', true], born: '2024-02-29', seen: '2024-02-29T12:00:00', extra: {a: [1, 'x']}}"
  handle <- MendoraSchemaBuilt$new(person)
  calls <- list(
    build = function() format(MendoraSchemaBuilt$new(person)),
    format = function() handle$format(),
    objects = function() repair_json_str(json, schema = person, return_objects = TRUE),
    handle_objects = function() repair_json_str(json, schema = handle, return_objects = TRUE),
    # The call's argument is the only reference to this handle, whose schema
    # is read in place while dates are read through R.
    temporary_handle = function() repair_json_str(json, schema = MendoraSchemaBuilt$new(person), return_objects = TRUE),
    text = function() repair_json_str(json, schema = handle),
    defaults = function() repair_json_str("{}", schema = handle, return_objects = TRUE),
    dates = function() repair_json_str("['2024-01-31', 19000]", schema = list(type = "array", items = list(type = "date")), return_objects = TRUE),
    element_error = function() repair_json_str("[1, 'x']", schema = list(type = "array", items = list(type = "integer")), return_objects = TRUE),
    schema_error = function() repair_json_str("[]", schema = list(type = "array", items = list(type = "nope"))),
    date_error = function() repair_json_str("'31/01/2024'", schema = list(type = "date"), return_objects = TRUE),
    repair_error = function() repair_json_str("[1, /* c */ ]", schema = handle),
    refusal = function() repair_json_str(NA, schema = handle)
  )
  for (name in names(calls)) expect_survives_torture(calls[[name]], name)

  result <- repair_json_str(json, schema = handle, return_objects = TRUE)
  expect_identical(result$age, 41L)
  expect_identical(result$scores, c(1, 2.5, 1))
  expect_identical(result$born, as.Date("2024-02-29"))
  expect_identical(names(result), c("name", "age", "level", "scores", "born", "seen", "extra"))
})

test_that("date-times read with offsets, in local zones and past texts R refuses are built safely", {
  skip_torture()
  zoned <- list(type = "array", items = list(type = "timestamp", tz = "America/New_York",
                                             format = c("unix", "iso8601", "rfc3339")))
  long <- strrep("2", 1100)
  calls <- list(
    offsets = function() repair_json_str("['2024-03-16T09:00:00-05:00', '2024-03-16T09:00:00.5Z', '2024-11-03T01:30:00', '2024-03-10T02:30:00', '17', 5]", schema = zoned, return_objects = TRUE),
    refused_text = function() repair_json_str(paste0("['2024-01-31', '", long, "', '2024-02-01']"), schema = list(type = "array", items = list(type = "date")), return_objects = TRUE),
    refused_pattern = function() repair_json_str("['2024-01-31', '2024-02-01']", schema = list(type = "array", items = list(type = "date", format = c(strrep("%Y", 600), "iso8601"))), return_objects = TRUE),
    nul_message = function() repair_json_str("['2024-01-31T00:00:00', '2024\\u0000']", schema = zoned, return_objects = TRUE)
  )
  for (name in names(calls)) expect_survives_torture(calls[[name]], name)
  expect_identical(as.numeric(calls$offsets()[[3]]), as.numeric(as.POSIXct("2024-11-03 05:30:00", tz = "UTC")))
})

test_that("JSON Schema text is read in document order safely", {
  skip_torture()
  read <- function(text) .Call(getNativeSymbolInfo("wrap__read_json_schema_text", "mendora"), text)
  calls <- list(
    ordered = function() read('{"z": {"b": [1, 2.5], "a": ["x", "y"]}, "m": [{}, null, true], "a": "Zoë"}'),
    repeated = function() read('{"b": 1, "a": {"y": 1, "x": 2, "y": 3}, "b": [4]}'),
    malformed = function() read('{"a": 1,}'),
    nul_key = function() read('{"a\\u0000": 1}')
  )
  for (name in names(calls)) expect_survives_torture(calls[[name]], name)
  expect_identical(names(read('{"b": 1, "a": {"y": 1, "x": 2, "y": 3}, "b": [4]}')$a), c("y", "x"))
})
