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
  expect_mendora_error(
    repair_from(textConnection("{a: 'x'}"), schema = definition), "validation",
    "Schema validation failed: Cannot parse 'x' as integer"
  )
})

test_that("an unopened connection is closed again, also when the repair fails", {
  good <- write_bytes("[1,")
  bad <- write_bytes('{"a": "one\ntwo"}')
  on.exit(unlink(c(good, bad)))
  before <- open_connection_count()
  expect_identical(repair_json_conn(file(good)), "[1]")
  expect_identical(open_connection_count(), before)
  expect_mendora_error(repair_json_conn(file(bad)), "repair", "Failed to repair JSON: ")
  expect_identical(open_connection_count(), before)
})

test_that("an unopened connection is destroyed by the call, as its help page says, unlike readLines()", {
  path <- write_bytes("[1,")
  on.exit(unlink(path))
  con <- file(path)
  readLines(con, warn = FALSE)
  expect_false(isOpen(con))
  expect_identical(repair_json_conn(con), "[1]")
  expect_error(isOpen(con), gettext("invalid connection", domain = "R"), fixed = TRUE)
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
  expect_mendora_error(repair_json_conn(nul), "repair", "The connection yields a NUL byte, which a JSON text cannot hold")
})

test_that("text is decoded with the connection's encoding and returned as UTF-8", {
  latin1 <- c(charToRaw('{"name": "Zo'), as.raw(0xEB), charToRaw('"}'))
  path <- write_bytes(latin1)
  on.exit(unlink(path))
  result <- repair_json_conn(file(path, encoding = "latin1"))
  expect_identical(result, '{"name":"Zo\u00eb"}')
  expect_identical(Encoding(result), "UTF-8")
  expect_mendora_error(repair_json_conn(file(path)), "repair", "Invalid UTF-8 in json_str: the string must be valid UTF-8")
  expect_mendora_error(repair_json_conn(file(path, encoding = "UTF-8")), "repair",
                       sprintf("The text of connection '%s' cannot be decoded from its encoding", path))
  utf8 <- write_bytes(charToRaw('["Zo\u00eb"]'))
  expect_identical(repair_json_conn(file(utf8)), '["Zo\u00eb"]')
  unlink(utf8)
})

test_that("refusals come first and leave the connection unread", {
  expect_mendora_error(
    repair_json_conn("reply.json"), "argument",
    paste(
      "'conn' must be a connection, such as file(), gzfile(), url() or textConnection();",
      "use repair_json_file() for a path and repair_json_str() for a string"
    )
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
    expect_mendora_error(do.call(repair_json_conn, c(list(con), case$args)), "argument", expected,
                         label = deparse1(case$args))
    expect_identical(summary(con)$opened, "closed")
    expect_identical(repair_json_conn(con), "[1,2]")
  }
})

test_that("a file connection that cannot be read fails as repair_json_file() does, without R's warning", {
  directory <- tempfile("dir")
  dir.create(directory)
  on.exit(unlink(directory, recursive = TRUE))
  before <- open_connection_count()
  cases <- list(
    list(make = function() file("no/such/file"), path = "no/such/file"),
    list(make = function() gzfile("no/such/file.gz"), path = "no/such/file.gz"),
    # file() itself warns that a directory is no regular file.
    list(make = function() suppressWarnings(file(directory)), path = directory)
  )
  for (case in cases) {
    expected <- tryCatch(repair_json_file(case$path), error = identity)
    con <- case$make()
    warnings <- character(0)
    condition <- withCallingHandlers(
      expect_mendora_error(repair_json_conn(con), "file", conditionMessage(expected), label = case$path),
      warning = function(w) {
        warnings <<- c(warnings, conditionMessage(w))
        invokeRestart("muffleWarning")
      }
    )
    expect_identical(warnings, character(0), label = paste("the warnings about", case$path))
    expect_identical(conditionMessage(condition), conditionMessage(expected))
    expect_identical(condition$path, case$path)
  }
  expect_identical(open_connection_count(), before)
})

# Runs code in a child R process under a locale and returns the value of
# `result` it leaves, so that the parent's locale cannot change the outcome.
run_in_locale <- function(locale, code) {
  script <- tempfile(fileext = ".R")
  out <- tempfile(fileext = ".rds")
  on.exit(unlink(c(script, out)))
  lib <- dirname(find.package("mendora"))
  writeLines(c(
    sprintf(".libPaths(c(%s, .libPaths()))", deparse(lib)),
    "suppressPackageStartupMessages(library(mendora))",
    code,
    sprintf("saveRDS(result, %s)", deparse(out))
  ), script)
  rscript <- file.path(R.home("bin"), "Rscript")
  system2(rscript, c("--vanilla", script), env = c(paste0("LC_ALL=", locale), "LANGUAGE=en"),
          stdout = FALSE, stderr = FALSE)
  if (!file.exists(out)) return(NULL)
  readRDS(out)
}

test_that("a connection gives what repair_json_file() gives in a C and a UTF-8 locale", {
  skip_on_cran()
  skip_on_os("windows")
  utf8 <- write_bytes(charToRaw(enc2utf8('{"a": "caf\u00e9 au lait", "b": 2}')))
  latin1 <- write_bytes(c(charToRaw('{"name": "Zo'), as.raw(0xEB), charToRaw('"}')))
  gz_path <- tempfile(fileext = ".json.gz")
  gz <- gzfile(gz_path, "wb")
  writeBin(readBin(utf8, "raw", 100), gz)
  close(gz)
  on.exit(unlink(c(utf8, latin1, gz_path)))
  code <- c(
    sprintf("utf8 <- %s; latin1 <- %s; gz_path <- %s", deparse(utf8), deparse(latin1), deparse(gz_path)),
    "attempt <- function(expr) {",
    "  warnings <- character(0)",
    "  value <- withCallingHandlers(",
    "    tryCatch(expr, error = function(e) list(class = class(e), message = conditionMessage(e))),",
    "    warning = function(w) { warnings <<- c(warnings, conditionMessage(w)); invokeRestart('muffleWarning') })",
    "  list(value = value, encoding = if (is.character(value)) Encoding(value), warnings = warnings)",
    "}",
    "result <- list(",
    "  utf8 = l10n_info()[['UTF-8']],",
    "  file = attempt(repair_json_file(utf8)),",
    "  declared = attempt(repair_json_conn(file(utf8, encoding = 'UTF-8'))),",
    "  undeclared = attempt(repair_json_conn(file(utf8))),",
    "  compressed = attempt(repair_json_conn(gzfile(gz_path))),",
    "  latin1 = attempt(repair_json_conn(file(latin1, encoding = 'latin1'))),",
    "  undecodable = attempt(repair_json_conn(file(latin1, encoding = 'UTF-8'))),",
    "  not_utf8 = attempt(repair_json_conn(file(latin1))),",
    "  missing = attempt(repair_json_conn(file('no/such/file')))",
    ")"
  )
  expected_text <- enc2utf8('{"a":"caf\u00e9 au lait","b":2}')
  for (locale in c("C", "C.UTF-8")) {
    result <- run_in_locale(locale, code)
    expect_false(is.null(result), label = paste("the child R process under", locale))
    if (is.null(result)) next
    if (locale == "C.UTF-8" && !isTRUE(result$utf8)) next  # no such locale here
    same <- function(x) list(value = expected_text, encoding = "UTF-8", warnings = character(0))
    expect_identical(result$file, same(), label = paste(locale, "file"))
    for (road in c("declared", "undeclared", "compressed")) {
      expect_identical(result[[road]], result$file, label = paste(locale, road))
    }
    expect_identical(result$latin1$value, enc2utf8('{"name":"Zo\u00eb"}'), label = paste(locale, "latin1"))
    refusals <- list(
      undecodable = list(kind = "repair",
                         message = sprintf("The text of connection '%s' cannot be decoded from its encoding", latin1)),
      not_utf8 = list(kind = "repair", message = "Invalid UTF-8 in json_str: the string must be valid UTF-8"),
      missing = list(kind = "file", message = "File not found: 'no/such/file'. Please check the file path.")
    )
    for (road in names(refusals)) {
      expect_identical(
        result[[road]],
        list(value = list(class = mendora_error_classes(refusals[[road]]$kind), message = refusals[[road]]$message),
             encoding = NULL, warnings = character(0)),
        label = paste(locale, road)
      )
    }
  }
})

test_that("a source that fails while it is read is a file error, not the text read so far", {
  skip_on_os("windows")
  record <- '{"id": 1, "note": "a line long enough to fill some compressed blocks"}'
  xz_path <- tempfile(fileext = ".json.xz")
  gz_path <- tempfile(fileext = ".json.gz")
  on.exit(unlink(c(xz_path, gz_path)))
  for (made in list(list(path = xz_path, open = xzfile), list(path = gz_path, open = gzfile))) {
    out <- made$open(made$path, "w")
    writeLines(rep(record, 2000), out)
    close(out)
    bytes <- readBin(made$path, "raw", file.size(made$path))
    # The end of the stream (xz) or the gzip trailer is cut off: R's reader
    # warns, and what it gave up to then is no document.
    writeBin(bytes[seq_len(length(bytes) - 4L)], made$path)
  }
  failing <- list(
    truncated_xz = function() xzfile(xz_path),
    truncated_xz_binary = function() {
      con <- xzfile(xz_path, "rb")
      con
    },
    truncated_gz = function() gzfile(gz_path),
    command_exit_status = function() pipe("printf '{\"a\": 1}'; exit 3"),
    command_not_found = function() pipe("mendora-no-such-command-here 2>/dev/null")
  )
  expected <- c(
    truncated_xz = "^Reading connection '.*' failed: ",
    truncated_xz_binary = "^Reading connection '.*' failed: ",
    truncated_gz = "^Reading connection '.*' failed: ",
    command_exit_status = "^The command of pipe connection '.*' ended with exit status 3$",
    command_not_found = "^The command of pipe connection '.*' ended with exit status 127$"
  )
  for (case in names(failing)) {
    before <- open_connection_count()
    con <- failing[[case]]()
    condition <- tryCatch(repair_json_conn(con), error = identity)
    if (connection_is_open(con)) close(con)
    expect_s3_class(condition, "mendora_file_error")
    expect_match(conditionMessage(condition), expected[[case]], label = case)
    expect_true(is.character(condition$path) && nzchar(condition$path), label = case)
    expect_identical(open_connection_count(), before, label = case)
  }
  # A command that succeeds repairs as before.
  expect_identical(repair_json_conn(pipe("echo '{a: 1,}'")), repair_json_str("{a: 1,}\n"))
})
