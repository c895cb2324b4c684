# repair_json(): a batch of replies in one call, compared reply by reply with
# repair_json_str(), and its data frames, failures and threads.

single_call <- function(text, schema = NULL, return_objects = FALSE, int64 = "double", repair = "standard") {
  if (is.na(text)) return(if (return_objects) NULL else NA_character_)
  tryCatch(
    repair_json_str(text, schema = schema, return_objects = return_objects, int64 = int64, repair = repair),
    error = function(e) structure(conditionMessage(e), class = "failed_reply")
  )
}

failed_message <- function(result) if (inherits(result, "failed_reply")) unclass(result) else NA_character_

person <- schema("object", fields = list(
  name = schema("string"),
  age = schema("integer"),
  born = schema("date")
))

# An escaped quote inside a single-quoted string is beyond the standard repair
# (the failures below are the standard repair's).
unrepairable <- "{'a': 'say \\'hi\\''}"

replies <- c(
  '{"name": "Ann", "age": 41, "born": "1983-03-15"}',
  "Sure! ```json\n{name: 'Bo', age: '7',}\n```",
  '{"name": "Cy", "age": "old"}',
  "[1, 2",
  '{"name": "Di", "born": "15/03/1983"}',
  "",
  NA,
  '"just text"',
  unrepairable,
  '{"a": {"b": [1, 2.5, null]}, "c": 9007199254740993}'
)

test_that("every element is repaired as repair_json_str repairs it in the same mode, as text and as objects", {
  cases <- list(
    list(schema = NULL, int64 = "double"),
    list(schema = NULL, int64 = "string"),
    list(schema = person, int64 = "double"),
    list(schema = MendoraSchemaBuilt$new(person), int64 = "double")
  )
  for (case in cases) for (mode in c("standard", "thorough")) {
    for (as in c("text", "objects")) {
      objects <- as == "objects"
      expected <- lapply(replies, single_call, schema = case$schema, return_objects = objects, int64 = case$int64,
                         repair = mode)
      # Under a schema text fails where the conversion to R objects fails
      # (a date it cannot read, say), with the same message.
      reference <- if (is.null(case$schema)) expected else lapply(replies, single_call, case$schema, TRUE, repair = mode)
      got <- suppressWarnings(repair_json(replies, case$schema, as = as, on_error = "na", int64 = case$int64,
                                          repair = mode))
      failed <- vapply(reference, inherits, NA, "failed_reply")
      label <- paste(as, case$int64, !is.null(case$schema), mode)
      expect_identical(repair_problems(got)$index, which(failed), label = label)
      expect_identical(repair_problems(got)$message, vapply(reference[failed], failed_message, ""), label = label)
      expected[failed] <- if (objects) list(NULL) else list(NA_character_)
      attr(got, "problems") <- NULL
      if (objects) {
        expect_identical(got, expected, label = label)
      } else {
        expect_identical(got, unlist(expected), label = label)
      }
    }
  }
})

test_that("length zero, names and NA elements work for every form", {
  for (as in c("text", "objects", "data.frame")) {
    for (s in list(NULL, person)) {
      empty <- repair_json(character(0), s, as = as)
      expect_length(if (is.data.frame(empty)) seq_len(nrow(empty)) else empty, 0)
      expect_identical(repair_problems(empty)$index, integer(0))
    }
  }
  expect_identical(repair_json(character(0)), character(0))
  expect_identical(repair_json(character(0), as = "objects"), list())
  expect_identical(names(repair_json(character(0), person, as = "data.frame")), c("name", "age", "born"))

  named <- c(first = "{a: 1}", second = NA, third = "[1,]")
  expect_identical(repair_json(named), c(first = '{"a":1}', second = NA, third = "[1]"))
  objects <- repair_json(named, as = "objects")
  expect_identical(names(objects), names(named))
  expect_null(objects$second)
  frame <- repair_json(named[1:2], person, as = "data.frame")
  expect_identical(row.names(frame), c("first", "second"))
  expect_true(all(is.na(frame["second", ])))
  expect_identical(repair_json(c(NA, NA)), c(NA_character_, NA_character_))
})

test_that("data frame columns take the type of their schema field", {
  fields <- list(
    i = list(schema("integer"), '"7"', 7L),
    n = list(schema("number"), "2.5", 2.5),
    s = list(schema("string"), "12", "12"),
    b = list(schema("boolean"), '"yes"', TRUE),
    e = list(schema("enum", values = c("low", "high")), '"high"', factor("high", levels = c("low", "high"))),
    d = list(schema("date"), '"2024-03-15"', as.Date("2024-03-15")),
    t = list(schema("timestamp", tz = "America/New_York"), "1710498600",
             structure(1710498600, class = c("POSIXct", "POSIXt"), tzone = "America/New_York")),
    a = list(schema("array", items = schema("integer")), "[1, 2]", list(1:2)),
    o = list(schema("object", fields = list(x = schema("integer"))), '{"x": 1}', list(list(x = 1L))),
    y = list(schema("any"), '"z"', list("z"))
  )
  record <- schema("object", fields = lapply(fields, `[[`, 1))
  text <- paste0("{", paste0('"', names(fields), '": ', vapply(fields, `[[`, "", 2), collapse = ", "), "}")
  frame <- repair_json(c(text, "{}"), record, as = "data.frame")
  expect_s3_class(frame, "data.frame")
  expect_identical(names(frame), names(fields))
  for (name in names(fields)) {
    expect_identical(frame[[name]][1], fields[[name]][[3]], label = name)
    missing <- frame[[name]][2]
    if (is.list(missing)) expect_null(missing[[1]], label = name) else expect_true(is.na(missing), label = name)
  }
})

test_that("a missing field takes its default, a null one is NA", {
  record <- schema("object", fields = list(
    n = schema("integer", default = 5),
    d = schema("date", default = "2024-01-01"),
    k = schema("enum", values = c("a", "b"), default = "b"),
    s = schema("string")
  ))
  frame <- repair_json(c("{}", '{"n": null, "d": null, "k": "a", "s": null}'), record, as = "data.frame")
  expect_identical(frame$n, c(5L, NA))
  expect_identical(frame$d, as.Date(c("2024-01-01", NA)))
  expect_identical(frame$k, factor(c("b", "a"), levels = c("a", "b")))
  expect_identical(frame$s, c(NA_character_, NA_character_))
})

test_that("without a schema, columns are typed by what their values share", {
  cases <- list(
    list(values = c("true", "false"), expected = c(TRUE, FALSE)),
    list(values = c("1", "true"), expected = c(1L, 1L)),
    list(values = c("1", "2.5"), expected = c(1, 2.5)),
    list(values = c("1", "3000000000"), expected = c(1, 3e9)),
    list(values = c('"x"', "1.5"), expected = c("x", "1.5")),
    list(values = c('"x"', "true"), expected = c("x", "true")),
    list(values = c("null", "2"), expected = c(NA, 2L)),
    list(values = c("[1]", "2"), expected = list(1L, 2L)),
    list(values = c('{"b": 1}', '"x"'), expected = list(list(b = 1L), "x"))
  )
  for (case in cases) {
    frame <- repair_json(paste0('{"a": ', case$values, "}"), as = "data.frame")
    expect_identical(frame$a, case$expected, label = paste(case$values, collapse = " "))
  }
  frame <- repair_json(c('{"z": 1, "a": 2}', '{"m": "x", "a": 3}', NA), as = "data.frame")
  expect_identical(names(frame), c("z", "a", "m"))
  expect_identical(frame$z, c(1L, NA, NA))
  expect_identical(frame$m, c(NA, "x", NA))
  big <- repair_json(c('{"a": 3000000000}', '{"a": 1}'), as = "data.frame", int64 = "string")
  expect_identical(big$a, c("3000000000", "1"))
  skip_if_not_installed("bit64")
  wide <- repair_json(c('{"a": 3000000000}', '{"a": 1}'), as = "data.frame", int64 = "bit64")
  expect_identical(wide$a, bit64::as.integer64(c("3000000000", "1")))
})

test_that("replies that hold arrays of records give one row per record and a .reply column", {
  records <- schema("array", items = schema("object", fields = list(id = schema("integer"))))
  frame <- repair_json(c('[{"id": 1}, {"id": 2}]', "[]", NA, '[{"id": 3}]'), records, as = "data.frame")
  expect_identical(frame$.reply, c(1L, 1L, 3L, 4L))
  expect_identical(frame$id, c(1L, 2L, NA, 3L))
  schemaless <- repair_json(c('[{"id": 1}, {"id": 2}]', '{"id": 3}'), as = "data.frame")
  expect_identical(schemaless$.reply, c(1L, 1L, 2L))
  expect_identical(schemaless$id, 1:3)
  expect_identical(names(repair_json('{"id": 3}', as = "data.frame")), "id")
})

test_that("a value that fails in a data frame fails its cell, with the message of the single call", {
  node <- list(d = schema("date"), n = schema("integer"), l = schema("array", items = schema("integer")))
  records <- schema("array", items = schema("object", fields = node))
  texts <- c(
    '[{"d": "2024-01-01", "n": 1}, {"d": "nope", "n": "x"}]',
    '[{"n": "x", "d": "nope"}]',
    '[{"n": 1, "l": [1, "y"]}, {"d": "bad"}]',
    '[{"d": true}]',
    "[1]",
    '{"d": 1}',
    '[{"n": 2}]'
  )
  # Each problem: its reply, its field, and the value and node whose single
  # call gives its message.
  cells <- list(
    list(1L, "[2].d", '"nope"', node$d), list(1L, "[2].n", '"x"', node$n),
    list(2L, "[1].d", '"nope"', node$d), list(2L, "[1].n", '"x"', node$n),
    list(3L, "[1].l[2]", '"y"', node$n), list(3L, "[2].d", '"bad"', node$d),
    list(4L, "[1].d", "true", node$d),
    list(5L, "[1]", "1", schema("object", fields = node)),
    list(6L, NA_character_, texts[6], records)
  )
  expect_warning(frame <- repair_json(texts, records, as = "data.frame", on_error = "na", repair = "standard"),
                 "6 of 7 replies failed")
  problems <- repair_problems(frame)
  expect_identical(problems$index, vapply(cells, `[[`, 0L, 1))
  expect_identical(problems$field, vapply(cells, `[[`, "", 2))
  expect_identical(problems$message, vapply(cells, function(cell) failed_message(single_call(cell[[3]], cell[[4]], TRUE)), ""))
  expect_identical(frame$.reply, c(1L, 1L, 2L, 3L, 3L, 4L, 5L, 6L, 7L))
  expect_identical(frame$n, c(1L, NA, NA, 1L, NA, NA, NA, NA, 2L))
  expect_identical(frame$d, as.Date(c("2024-01-01", rep(NA, 7), NA)))
})

test_that("on_error = 'stop' raises the first failure with its index and class", {
  cases <- list(
    list(x = c("{}", unrepairable, "[1,", unrepairable), schema = NULL),
    list(x = c("{}", "{}", "\rTd8008\r"), schema = NULL),
    list(x = c('{"a": 1}', '{"a": "x"}'), schema = schema("object", fields = list(a = schema("integer"))),
         field = "a")
  )
  for (case in cases) {
    expected <- vapply(case$x, function(t) failed_message(single_call(t, case$schema)), "", USE.NAMES = FALSE)
    first <- which(!is.na(expected))[1]
    expect_false(is.na(first))
    condition <- tryCatch(repair_json(case$x, case$schema, repair = "standard"), error = identity)
    expect_s3_class(condition, "mendora_error")
    expect_identical(conditionMessage(condition), paste0("Reply ", first, ": ", expected[first]))
    expect_identical(condition$index, first)
    expect_identical(condition$field, if (is.null(case$field)) NA_character_ else case$field)
    expect_null(conditionCall(condition))
  }
  condition <- tryCatch(repair_json(c("{}", "[1, 2", "x: 1}"), schema = "x"), error = identity)
  expect_identical(class(condition), c("mendora_schema_error", "mendora_error", "error", "condition"))
  expect_identical(conditionMessage(condition), "Invalid schema: Schema must be a list")
})

test_that("a reply that cannot be repaired has the repair class", {
  bad <- unrepairable
  message <- failed_message(single_call(bad))
  expect_match(message, "^Failed to repair JSON: ")
  out <- suppressWarnings(repair_json(c("{}", bad), on_error = "na", repair = "standard"))
  expect_identical(repair_problems(out),
                   data.frame(index = 2L, field = NA_character_, message = message, class = "mendora_repair_error"))
  expect_error(repair_json(c("{}", bad), repair = "standard"), paste0("Reply 2: ", message), fixed = TRUE,
               class = "mendora_repair_error")
})

test_that("repair_problems is empty when every reply succeeded, and for any other object", {
  empty <- data.frame(index = integer(0), field = character(0), message = character(0), class = character(0))
  expect_identical(repair_problems(repair_json(c("{}", "[1"), on_error = "na")), empty)
  expect_identical(repair_problems(list()), empty)
  expect_silent(repair_json(c("{}", "[1"), on_error = "na"))
})

test_that("arguments are checked with messages that name them", {
  cases <- list(
    list(call = quote(repair_json("{}", as = "table")),
         message = '`as` must be one of "text", "objects", "data.frame".'),
    list(call = quote(repair_json("{}", on_error = "skip")), message = '`on_error` must be one of "stop", "na".'),
    list(call = quote(repair_json("{}", int64 = "BIT64")),
         message = '`int64` must be one of "double", "string", "bit64".'),
    list(call = quote(repair_json("{}", repair = "deep")), message = '`repair` must be one of "thorough", "standard".'),
    list(call = quote(repair_json("{}", repair = c("standard", "thorough"))),
         message = '`repair` must be one of "thorough", "standard".'),
    list(call = quote(repair_json("{}", threads = 0)), message = "`threads` must be a single whole number of at least 1."),
    list(call = quote(repair_json("{}", threads = 1.5)), message = "`threads` must be a single whole number of at least 1."),
    list(call = quote(repair_json("{}", threads = NA)), message = "`threads` must be a single whole number of at least 1."),
    list(call = quote(repair_json(1:3)), message = "`x` must be a character vector, not integer."),
    list(call = quote(repair_json(list("{}"))), message = "`x` must be a character vector, not list."),
    list(call = quote(repair_json("{}", schema("integer"), as = "data.frame")),
         message = 'as = "data.frame" needs a schema of type object, or of type array whose items are objects')
  )
  for (case in cases) {
    expect_error(eval(case$call), case$message, fixed = TRUE, class = "mendora_argument_error")
  }
})

test_that("the repair mode is accepted and reaches the repair", {
  for (mode in c("standard", "thorough")) {
    expect_identical(repair_json(c("{a: 1,}", "[1, 2"), repair = mode), c('{"a":1}', "[1,2]"))
  }
  # Thorough unless told otherwise: a raw line break in a string is beyond the standard repair.
  reply <- '{"note": "two\nlines"}'
  expect_identical(repair_json(reply), repair_json(reply, repair = "thorough"))
  expect_identical(repair_json(reply), '{"note":"two\\nlines"}')
  expect_error(repair_json(reply, repair = "standard"), "control character", class = "mendora_repair_error")
})

test_that("results are the same for any number of threads", {
  set.seed(14)
  pieces <- c("{a: 1,}", "[1, 2", '{"b": "x"}', "oops", NA, '{"a": "2", "d": "2024-01-0', '[{"a": 3}]')
  x <- sample(pieces, 5000, replace = TRUE)
  record <- schema("object", fields = list(a = schema("integer"), d = schema("date"), b = schema("string")))
  for (args in list(list(as = "text"), list(as = "objects"), list(as = "data.frame"),
                    list(as = "text", schema = record), list(as = "data.frame", schema = record))) {
    one <- suppressWarnings(do.call(repair_json, c(list(x, on_error = "na", threads = 1L), args)))
    for (threads in c(2L, 3L, 8L)) {
      many <- suppressWarnings(do.call(repair_json, c(list(x, on_error = "na", threads = threads), args)))
      expect_identical(many, one, label = paste(args$as, threads))
    }
  }
  withr_free_option <- options(mendora.threads = 2L)
  on.exit(options(withr_free_option), add = TRUE)
  expect_identical(suppressWarnings(repair_json(x, on_error = "na")), suppressWarnings(repair_json(x, on_error = "na", threads = 1L)))
})

test_that("with threads the first failing reply stops the call, wherever its round", {
  # Failures far apart: later rounds may already be repaired when the
  # calling thread meets the first one, and must not be reported instead.
  record <- schema("object", fields = list(a = schema("integer")))
  x <- rep("{a: 1}", 6000)
  x[c(2999L, 5000L)] <- c("oops", "{a: 'no'}")
  for (case in list(list(as = "text"), list(as = "objects"), list(as = "objects", schema = record),
                    list(as = "data.frame", schema = record))) {
    for (threads in c(1L, 2L)) {
      err <- tryCatch(do.call(repair_json, c(list(x, threads = threads), case)), mendora_error = function(e) e)
      expect_s3_class(err, "mendora_repair_error")
      expect_identical(err$index, 2999L, label = paste(case$as, threads))
    }
    one <- suppressWarnings(do.call(repair_json, c(list(x, on_error = "na", threads = 1L), case)))
    two <- suppressWarnings(do.call(repair_json, c(list(x, on_error = "na", threads = 2L), case)))
    expect_identical(two, one, label = case$as)
  }
})

test_that("a long date column is read in slices and each bad date fails only its reply", {
  record <- schema("object", fields = list(day = schema("date", format = c("iso8601", "us_date")), n = schema("integer")))
  days <- format(as.Date("2020-01-01") + (seq_len(20000) %% 1500))
  x <- sprintf('{"day": "%s", "n": %d}', days, seq_along(days))
  bad <- c(1L, 8192L, 8193L, 16385L, 20000L)
  x[bad] <- sprintf('{"day": "day %d", "n": "x"}', bad)
  x[2] <- '{"day": "03/15/2024"}'
  x[3] <- '{"day": 19797}'
  frame <- suppressWarnings(repair_json(x, record, as = "data.frame", on_error = "na"))
  expected_days <- as.Date(days)
  expected_days[bad] <- NA
  expected_days[2:3] <- as.Date("2024-03-15")
  expect_identical(frame$day, expected_days)
  problems <- repair_problems(frame)
  expect_identical(problems$index, rep(bad, each = 2))
  expect_identical(problems$field, rep(c("day", "n"), length(bad)))
  day_messages <- vapply(x[bad], function(t) failed_message(single_call(t, record, TRUE)), "", USE.NAMES = FALSE)
  expect_identical(problems$message[c(TRUE, FALSE)], day_messages)
  expect_identical(unique(problems$message[c(FALSE, TRUE)]), "Schema validation failed: Cannot parse 'x' as integer")
  expected_n <- seq_along(days)
  expected_n[c(2, 3, bad)] <- NA
  expect_identical(frame$n, expected_n)
})
