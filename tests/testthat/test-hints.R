# Errors that point the way: an input that is recognisably something the call
# does not take gets a second message line and a `hint` field naming what
# reads it, while the first line stays the message the call always gave.

# An object of the classes an ellmer type has, made with S7 as ellmer makes
# its types, for machines without ellmer.
ellmer_like_type <- function() {
  skip_if_not_installed("S7")
  type <- S7::new_class("Type", package = "ellmer")
  type_string <- S7::new_class("TypeString", package = "ellmer", parent = type)
  type_string()
}

ellmer_hint <- paste(
  "An ellmer type is not a mendora schema: convert it with ellmer_schema(),",
  "as in schema = ellmer_schema(type)."
)
json_schema_hint <- paste(
  "JSON Schema text is not a mendora schema: read it with json_schema(),",
  "as in schema = json_schema(text)."
)

# Checks the condition's first line, its hint (NULL: none, and then the
# message is the first line alone) and its class.
expect_hinted_error <- function(condition, kind, first_line, hint, label) {
  expect_s3_class(condition, "condition")
  expect_identical(class(condition), mendora_error_classes(kind), label = label)
  expected <- if (is.null(hint)) first_line else paste0(first_line, "\n", hint)
  expect_identical(conditionMessage(condition), expected, label = label)
  expect_identical(condition$hint, hint, label = label)
}

capture_error <- function(expr) tryCatch(expr, error = function(e) e)

schema_roads <- list(
  str = function(schema) repair_json_str('{"a": 1}', schema = schema),
  str_objects = function(schema) repair_json_str('{"a": 1}', schema = schema, return_objects = TRUE),
  raw = function(schema) repair_json_raw(charToRaw('{"a": 1}'), schema = schema),
  file = function(schema) {
    path <- withr_free_tempfile('{"a": 1}')
    repair_json_file(path, schema = schema)
  },
  conn = function(schema) repair_json_conn(textConnection('{"a": 1}'), schema = schema),
  handle = function(schema) MendoraSchemaBuilt$new(schema),
  batch = function(schema) repair_json(c('{"a": 1}', "[2"), schema = schema)
)

withr_free_tempfile <- function(text) {
  path <- tempfile(fileext = ".json")
  writeLines(text, path)
  path
}

test_that("a schema in another language is refused with the way to convert it, on every road", {
  definitions <- list(
    list(name = "ellmer stand-in", value = ellmer_like_type(), hint = ellmer_hint),
    list(name = "JSON Schema text", value = '{"type": "object", "properties": {"a": {"type": "integer"}}}',
         hint = json_schema_hint),
    list(name = "indented JSON Schema text", value = '\n  {"type": "string"}', hint = json_schema_hint),
    list(name = "a type name", value = "string", hint = NULL),
    list(name = "any other text", value = "x", hint = NULL),
    list(name = "a number", value = 1, hint = NULL)
  )
  if (requireNamespace("ellmer", quietly = TRUE)) {
    definitions <- c(definitions, list(
      list(name = "ellmer object type", value = ellmer::type_object(a = ellmer::type_integer()), hint = ellmer_hint)
    ))
  }
  for (definition in definitions) {
    for (road in names(schema_roads)) {
      # repair_json() converts these itself (see test-json-schema.R).
      if (road == "batch" && !is.null(definition$hint)) next
      label <- paste(definition$name, "through", road)
      condition <- capture_error(schema_roads[[road]](definition$value))
      expect_hinted_error(condition, "schema", "Invalid schema: Schema must be a list", definition$hint, label)
    }
  }
})

test_that("following the schema hints gives a working schema", {
  text <- '{"type": "object", "properties": {"a": {"type": "integer"}}}'
  expect_identical(repair_json_str("{a: '1'}", schema = json_schema(text)), '{"a":1}')
  skip_if_not_installed("ellmer")
  type <- ellmer::type_object(a = ellmer::type_integer())
  expect_identical(repair_json_str("{a: '1'}", schema = ellmer_schema(type)), '{"a":1}')
})

compressed_file <- function(format, text = '{"a": [1, 2,]}') {
  path <- tempfile(fileext = paste0(".json.", format))
  opener <- switch(format, gz = gzfile, bz2 = bzfile, xz = xzfile)
  con <- opener(path, "wb")
  writeLines(text, con)
  close(con)
  path
}

bytes_file <- function(bytes) {
  path <- tempfile(fileext = ".json")
  writeBin(as.raw(bytes), path)
  path
}

test_that("a compressed file is refused with the way to read it, and that way works", {
  read_through <- "-compressed: read it through a connection, as in repair_json_conn(gzfile(path))."
  cases <- list(
    list(path = compressed_file("gz"), hint = paste0("The file is gzip", read_through)),
    list(path = compressed_file("bz2"), hint = paste0("The file is bzip2", read_through)),
    list(path = compressed_file("xz"), hint = paste0("The file is xz", read_through)),
    # A zip archive's signature, then bytes that are not UTF-8.
    list(path = bytes_file(c(0x50, 0x4b, 0x03, 0x04, 0x14, 0x00, 0xff, 0xfe)),
         hint = paste("The file is a zip archive: read the member through a connection,",
                      "as in repair_json_conn(unz(path, member)).")),
    # Latin-1 text is not UTF-8 and no archive: the message stays as it was.
    list(path = bytes_file(c(charToRaw('{"a": "caf'), 0xe9, charToRaw('"}'))), hint = NULL)
  )
  for (case in cases) {
    condition <- capture_error(repair_json_file(case$path))
    first_line <- sprintf(
      "Failed to repair JSON from file '%s': IO error: stream did not contain valid UTF-8", case$path
    )
    expect_hinted_error(condition, "repair", first_line, case$hint, label = basename(case$path))
    expect_identical(condition$path, case$path)
  }
  for (format in c("gz", "bz2", "xz")) {
    expect_identical(repair_json_conn(gzfile(compressed_file(format))), '{"a":[1,2]}', label = format)
  }
})

test_that("compressed raw bytes are refused with the way to decompress them, and that way works", {
  gz_bytes <- readBin(compressed_file("gz"), "raw", 1000)
  xz_bytes <- memCompress(charToRaw('{"a": [1, 2,]}'), "xz")
  decompress <- "-compressed: decompress them first, as in repair_json_raw(memDecompress(bytes, \"unknown\"))."
  cases <- list(
    list(bytes = gz_bytes, hint = paste0("The bytes are gzip", decompress)),
    list(bytes = xz_bytes, hint = paste0("The bytes are xz", decompress)),
    list(bytes = as.raw(c(0xc3, 0x28)), hint = NULL)
  )
  for (case in cases) {
    condition <- capture_error(repair_json_raw(case$bytes))
    expect_hinted_error(condition, "repair", "Invalid UTF-8 data in raw bytes: IO error: stream did not contain valid UTF-8",
                        case$hint, label = paste(as.character(case$bytes[1:2]), collapse = " "))
    if (!is.null(case$hint)) {
      expect_identical(repair_json_raw(memDecompress(case$bytes, "unknown")), '{"a":[1,2]}')
    }
  }
})

test_that("a factor of replies is read by its labels", {
  labels <- c(a = "{x: 1,}", b = NA, c = "[1, 2", d = "{x: 1,}")
  replies <- factor(labels)
  names(replies) <- names(labels)
  for (as in c("text", "objects")) {
    expect_identical(
      suppressWarnings(repair_json(replies, as = as, on_error = "na")),
      suppressWarnings(repair_json(labels, as = as, on_error = "na")),
      label = as
    )
  }
  expect_identical(repair_json(factor(character(0))), character(0))
})
