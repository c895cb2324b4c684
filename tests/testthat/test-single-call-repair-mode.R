# The `repair` argument of the four single-call functions: "standard" (the
# default) is the repair they have always given, "thorough" the one
# repair_json() gives by default, for strings, files, raw bytes and
# connections alike.

# Each reply is damaged in a way the two modes treat differently. `thorough`
# is the repaired text, or the display text of the failure (what follows the
# prefix each function puts before it); `standard` likewise.
mode_cases <- list(
  list(reply = '{"answer": "Line one\nLine two", "n": 1}',
       thorough = '{"answer":"Line one\\nLine two","n":1}',
       standard = list(error = "JSON parse error: control character (\\u0000-\\u001F) found while parsing a string")),
  list(reply = '{"quote": "He said "yes" loudly", "n": 1}',
       thorough = '{"n":1,"quote":"He said \\"yes\\" loudly"}',
       standard = '{"n":1,"quote":"He said ","yes\\" loudly\\"":""}'),
  list(reply = '{"items": [{"id": 1}, {"id": 2}, ...]}',
       thorough = '{"items":[{"id":1},{"id":2}]}',
       standard = '{"items":[{"id":1},{"id":2},"..."]}'),
  list(reply = '{"zip": 02139, "n": 1}',
       thorough = '{"n":1,"zip":"02139"}',
       standard = '{"n":1,"unknown":2139,"zip":0}'),
  list(reply = '{"text": "it\\\'s fine"}',
       thorough = '{"text":"it\'s fine"}',
       standard = list(error = "JSON parse error: invalid escape")),
  list(reply = '{"a": 1, "b": 2, // the last one\n}',
       thorough = '{"a":1,"b":2}',
       standard = list(error = "JSON parse error: trailing comma")),
  list(reply = "I'm sorry, but I can't help with that.",
       thorough = list(error = "No JSON value found in the reply"),
       standard = '"I\'m sorry"'),
  list(reply = "  \n ",
       thorough = list(error = "No JSON value found in the reply"),
       standard = "{}")
)

# The four functions, each given the reply its own way; `prefix` is what its
# failures put before the display text of the repair error.
single_calls <- list(
  str = list(call = function(reply, ...) repair_json_str(reply, ...),
             prefix = function(path) "Failed to repair JSON: "),
  file = list(call = function(reply, ..., path) {
    writeBin(charToRaw(reply), path)
    repair_json_file(path, ...)
  }, prefix = function(path) paste0("Failed to repair JSON from file '", path, "': ")),
  raw = list(call = function(reply, ...) repair_json_raw(charToRaw(reply), ...),
             prefix = function(path) "Failed to repair JSON from raw bytes: "),
  text_connection = list(call = function(reply, ...) repair_json_conn(textConnection(reply), ...),
                         prefix = function(path) "Failed to repair JSON: "),
  file_connection = list(call = function(reply, ..., path) {
    writeBin(charToRaw(reply), path)
    repair_json_conn(file(path), ...)
  }, prefix = function(path) "Failed to repair JSON: ")
)

call_single <- function(fun, reply, path, ...) {
  if ("path" %in% names(formals(fun$call))) fun$call(reply, ..., path = path) else fun$call(reply, ...)
}

# The expected outcome of one case in one mode, through one function: the text,
# the objects it reads back as, or the failure with its message and class.
expect_mode_outcome <- function(fun, reply, expected, mode_args, path, label) {
  if (is.list(expected)) {
    condition <- tryCatch(do.call(call_single, c(list(fun, reply, path), mode_args)), error = identity)
    expect_s3_class(condition, "mendora_repair_error")
    expect_true(startsWith(conditionMessage(condition), paste0(fun$prefix(path), expected$error)),
                label = paste(label, "fails with", encodeString(conditionMessage(condition))))
    return(invisible())
  }
  expect_identical(do.call(call_single, c(list(fun, reply, path), mode_args)), expected, label = label)
  expect_identical(do.call(call_single, c(list(fun, reply, path, return_objects = TRUE), mode_args)),
                   repair_json_str(expected, return_objects = TRUE), label = paste(label, "as objects"))
}

test_that("every single-call function repairs thoroughly when asked, and as before by default", {
  path <- tempfile(fileext = ".json")
  on.exit(unlink(path))
  for (name in names(single_calls)) {
    fun <- single_calls[[name]]
    for (case in mode_cases) {
      label <- paste(name, encodeString(case$reply))
      expect_mode_outcome(fun, case$reply, case$thorough, list(repair = "thorough"), path,
                          paste(label, "thorough"))
      expect_mode_outcome(fun, case$reply, case$standard, list(repair = "standard"), path,
                          paste(label, "standard"))
      expect_mode_outcome(fun, case$reply, case$standard, list(), path, paste(label, "by default"))
    }
  }
})

test_that("thorough single calls agree with repair_json(), under a schema too", {
  record <- schema("object", fields = list(answer = schema("string"), n = schema("integer")))
  repaired <- mode_cases[!vapply(mode_cases, function(case) is.list(case$thorough), NA)]
  for (case in repaired) {
    expect_identical(repair_json_str(case$reply, repair = "thorough"), unname(repair_json(case$reply)),
                     label = encodeString(case$reply))
  }
  reply <- mode_cases[[1]]$reply
  expect_identical(
    repair_json_str(reply, record, return_objects = TRUE, repair = "thorough"),
    list(answer = "Line one\nLine two", n = 1L)
  )
  expect_identical(repair_json_raw(charToRaw(reply), record, repair = "thorough"),
                   repair_json(reply, record)[[1]])
})

test_that("repair = 'standard' gives the recorded output of every golden input", {
  path <- file.path(Sys.getenv("MENDORA_SHARED", file.path(test_path(), "..", "..", "..", "shared")),
                    "golden", "standard.jsonl")
  skip_if_not(file.exists(path), "the shared golden outputs are not laid out beside the repository")
  lines <- readLines(path, encoding = "UTF-8")
  mismatches <- character()
  for (i in seq_along(lines)) {
    case <- repair_json_str(lines[[i]], return_objects = TRUE)
    got <- tryCatch(list(text = repair_json_str(case$input, repair = "standard")),
                    error = function(e) list(error = conditionMessage(e)))
    if (!identical(got, case[intersect(c("text", "error"), names(case))])) {
      mismatches <- c(mismatches, sprintf("line %d", i))
    }
  }
  expect_identical(head(mismatches, 10), character())
})

test_that("a bad `repair` is refused before anything is read, by every single-call function", {
  message <- '`repair` must be one of "standard", "thorough".'
  path <- tempfile(fileext = ".json")
  on.exit(unlink(path))
  writeLines("{a: 1}", path)
  bad_values <- list("deep", "Thorough", NA_character_, NA, 1, character(0), c("thorough", "standard"),
                     c("standard", "thorough", "standard"), list("thorough"))
  for (bad in bad_values) {
    label <- deparse1(bad)
    expect_mendora_error(repair_json_str("{a: 1}", repair = bad), "argument", message, label = label)
    expect_mendora_error(repair_json_file(path, repair = bad), "argument", message, label = label)
    expect_mendora_error(repair_json_raw(charToRaw("{a: 1}"), repair = bad), "argument", message, label = label)
    connection <- textConnection("{a: 1}")
    expect_mendora_error(repair_json_conn(connection, repair = bad), "argument", message, label = label)
    # Refused before reading: the connection is still open and unread.
    expect_identical(readLines(connection), "{a: 1}")
    close(connection)
  }
  # Earlier arguments are still examined first.
  expect_mendora_error(repair_json_str(NA_character_, repair = "deep"), "argument", "Must not be NA.")
  expect_mendora_error(repair_json_str("{}", int64 = 1, repair = "deep"), "argument", "Expected a character string")
})
