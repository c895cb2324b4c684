# repair_json_conn(): the text of every kind of connection repairs exactly as
# the string or file it holds, connections are opened and closed as promised,
# and refusals come before anything is read.

repair_or_message <- function(expr) {
  tryCatch(expr, error = function(e) paste("Error:", conditionMessage(e)))
}

write_bytes <- function(text_or_bytes) {
  path <- tempfile(fileext = ".json")
  bytes <- if (is.raw(text_or_bytes)) text_or_bytes else charToRaw(text_or_bytes)
  writeBin(bytes, path)
  path
}

open_connection_count <- function() nrow(showConnections())

# Repairs from a connection and closes it if the call left it open, as it
# does for connections that are open when made (text and raw connections).
repair_from <- function(con, ...) {
  on.exit(if (connection_is_open(con)) close(con))
  repair_json_conn(con, ...)
}

connection_is_open <- function(con) tryCatch(isOpen(con), error = function(e) FALSE)

test_that("a file repairs exactly as its bytes do, final line break or not", {
  texts <- c(
    unterminated_string = '{"a": "abc',
    unterminated_string_then_line_break = '{"a": "abc\n',
    complete_with_line_break = '{"b": 1, "a": [1, 2,]}\n',
    crlf_line_ends = '{"a": 1,\r\n "b": 2}\r\n',
    reply_in_fence = "Sure:\n```json\n{name: 'Ann', ok: True}\n```\n",
    blank_lines_at_end = "[1, 2\n\n\n",
    empty = "",
    only_line_break = "\n",
    unrepairable = '{"a": "line one\nline two"}'
  )
  for (case in names(texts)) {
    path <- write_bytes(texts[[case]])
    expect_identical(
      repair_or_message(repair_json_conn(file(path))),
      repair_or_message(repair_json_str(texts[[case]])),
      label = case
    )
    unlink(path)
  }
})

test_that("every kind of connection gives the result of repair_json_str", {
  text <- "Here you go:\n```json\n{id: 7, tags: ['a', 'b',], ok: True, note: None}\n```"
  expected_text <- repair_json_str(text)
  expected_objects <- repair_json_str(text, return_objects = TRUE)

  gz_path <- tempfile(fileext = ".json.gz")
  gz <- gzfile(gz_path, "wb")
  writeBin(charToRaw(text), gz)
  close(gz)
  plain_path <- write_bytes(text)
  on.exit(unlink(c(gz_path, plain_path)))

  makers <- list(
    file = function() file(plain_path),
    gzfile = function() gzfile(gz_path),
    url = function() url(paste0("file://", normalizePath(plain_path))),
    textConnection = function() textConnection(text),
    textConnection_of_lines = function() textConnection(strsplit(text, "\n")[[1]]),
    rawConnection = function() rawConnection(charToRaw(text))
  )
  for (kind in names(makers)) {
    expect_identical(repair_from(makers[[kind]]()), expected_text, label = kind)
    expect_identical(repair_from(makers[[kind]](), return_objects = TRUE), expected_objects, label = kind)
  }
})

test_that("the schema and the flags reach the repair as they do for a string", {
  text <- "{a: '5', when: '2024-03-15', big: 9007199254740993}"
  definition <- schema("object", fields = list(a = schema("integer"), when = schema("date")))
  cases <- list(
    list(schema = definition, return_objects = FALSE, int64 = "double"),
    list(schema = definition, return_objects = TRUE, int64 = "double"),
    list(schema = MendoraSchemaBuilt$new(definition), return_objects = TRUE, int64 = "double"),
    list(schema = NULL, return_objects = TRUE, int64 = "string")
  )
  for (case in cases) {
    expect_identical(
      repair_from(textConnection(text), case$schema, case$return_objects, TRUE, case$int64),
      repair_json_str(text, case$schema, case$return_objects, TRUE, case$int64),
      label = deparse1(case[-1])
    )
  }
  expect_error(
    repair_from(textConnection("{a: 'x'}"), schema = definition),
    "Schema validation failed: Cannot parse 'x' as integer", fixed = TRUE
  )
})

test_that("an unopened connection is closed again, also when the repair fails", {
  good <- write_bytes("[1,")
  bad <- write_bytes('{"a": "one\ntwo"}')
  on.exit(unlink(c(good, bad)))
  before <- open_connection_count()
  expect_identical(repair_json_conn(file(good)), "[1]")
  expect_identical(open_connection_count(), before)
  expect_error(repair_json_conn(file(bad)), "Failed to repair JSON: ", fixed = TRUE)
  expect_identical(open_connection_count(), before)
})

test_that("an open connection is read from where it stands and left open", {
  path <- write_bytes('skip this line\n{"a": "abc')
  on.exit(unlink(path))
  con <- file(path, "rt")
  readLines(con, n = 1)
  expect_identical(repair_json_conn(con), '{"a":"abc"}')
  expect_true(isOpen(con))
  close(con)

  con <- file(path, "rb")
  readBin(con, "raw", 15)
  expect_identical(repair_json_conn(con), '{"a":"abc"}')
  expect_true(isOpen(con))
  close(con)
})

test_that("a binary connection's bytes are repaired exactly as they are", {
  bytes <- charToRaw('{"a": "abc\r\n')
  con <- rawConnection(bytes)
  on.exit(close(con))
  expect_identical(
    repair_or_message(repair_json_conn(con)),
    repair_or_message(repair_json_str(rawToChar(bytes)))
  )
  nul <- rawConnection(as.raw(c(0x5b, 0x31, 0x00, 0x5d)))
  on.exit(close(nul), add = TRUE)
  expect_error(repair_json_conn(nul), "The connection yields a NUL byte, which a JSON text cannot hold",
               fixed = TRUE)
})

test_that("text is decoded with the connection's encoding and returned as UTF-8", {
  latin1 <- c(charToRaw('{"name": "Zo'), as.raw(0xEB), charToRaw('"}'))
  path <- write_bytes(latin1)
  on.exit(unlink(path))
  result <- repair_json_conn(file(path, encoding = "latin1"))
  expect_identical(result, '{"name":"Zo\u00eb"}')
  expect_identical(Encoding(result), "UTF-8")
  skip_if_not(isTRUE(l10n_info()[["UTF-8"]]), "bytes are read as the native encoding")
  expect_error(repair_json_conn(file(path)), "Invalid UTF-8 in json_str: the string must be valid UTF-8",
               fixed = TRUE)
  utf8 <- write_bytes(charToRaw('["Zo\u00eb"]'))
  expect_identical(repair_json_conn(file(utf8)), '["Zo\u00eb"]')
  unlink(utf8)
})

test_that("refusals come first and leave the connection unread", {
  expect_error(
    repair_json_conn("reply.json"),
    paste(
      "'conn' must be a connection, such as file(), gzfile(), url() or textConnection();",
      "use repair_json_file() for a path and repair_json_str() for a string"
    ),
    fixed = TRUE
  )
  cases <- list(
    list(args = list(return_objects = NA), message = "Must not be NA."),
    list(args = list(ensure_ascii = c(TRUE, FALSE)), message = NULL),
    list(args = list(int64 = NA_character_), message = "Must not be NA."),
    list(args = list(return_objects = 1), message = NULL)
  )
  path <- write_bytes("[1, 2")
  on.exit(unlink(path))
  for (case in cases) {
    expected <- tryCatch(do.call(repair_json_str, c(list("[1, 2"), case$args)), error = conditionMessage)
    if (!is.null(case$message)) expect_identical(expected, case$message)
    con <- file(path)
    expect_error(do.call(repair_json_conn, c(list(con), case$args)), expected, fixed = TRUE,
                 label = deparse1(case$args))
    expect_identical(summary(con)$opened, "closed")
    expect_identical(repair_json_conn(con), "[1,2]")
  }
})
