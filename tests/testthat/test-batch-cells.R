# repair_json() under a schema: a value that fails makes only its own cell
# NA, every problem names the path of its value, one schema rule holds for
# text, objects and data frames, and text R cannot hold is a problem of its
# reply in every form.

review <- schema("object", fields = list(
  id = schema("integer", required = TRUE),
  sentiment = schema("enum", values = c("positive", "neutral", "negative")),
  score = schema("number"),
  tags = schema("array", items = schema("string", required = TRUE)),
  reviewer = schema("object", fields = list(name = schema("string"), reviews = schema("integer"))),
  verified = schema("boolean", default = FALSE),
  posted = schema("date")
))

problem_rows <- function(index, field, message, kind = "validation") {
  data.frame(index = as.integer(index), field = field, message = message,
             class = paste0("mendora_", kind, "_error"), stringsAsFactors = FALSE)
}

validation <- function(message) paste0("Schema validation failed: ", message)

test_that("a value that fails makes its cell NA, lists its path, and leaves the rest of the row", {
  replies <- c(
    '{"id": 1, "sentiment": "Positive", "score": 4.5, "tags": ["a"], "posted": "2024-03-15"}',
    '{"id": 2, "sentiment": "neutral", "score": "high", "reviewer": {"name": "Ann", "reviews": "many"}}',
    '{"id": 3, "tags": ["a", "b", null], "posted": "15/03/2024", "verified": "perhaps"}',
    "{'id': 'x\\'y'}",
    '{"id": 5, "sentiment": "negative"}'
  )
  expect_warning(frame <- repair_json(replies, review, as = "data.frame", on_error = "na", repair = "standard"),
                 "4 of 5 replies failed")
  expect_identical(frame$id, c(1L, 2L, 3L, NA, 5L))
  expect_identical(as.character(frame$sentiment), c(NA, "neutral", NA, NA, "negative"))
  expect_identical(frame$score, c(4.5, NA, NA, NA, NA))
  expect_identical(frame$tags, list("a", NULL, NULL, NULL, NULL))
  expect_identical(frame$reviewer, list(NULL, NULL, NULL, NULL, NULL))
  expect_identical(frame$verified, c(FALSE, FALSE, NA, NA, FALSE))
  expect_identical(frame$posted, as.Date(c("2024-03-15", NA, NA, NA, NA)))

  unrepairable <- repair_problems(suppressWarnings(repair_json(replies[4], repair = "standard", on_error = "na")))
  expected <- problem_rows(
    c(1, 2, 2, 3, 3, 3, 4),
    c("sentiment", "score", "reviewer.reviews", "tags[3]", "verified", "posted", NA),
    c(validation("Value 'Positive' is not one of the allowed enum values: [\"positive\", \"neutral\", \"negative\"]"),
      validation("Cannot parse 'high' as number"),
      validation("Cannot parse 'many' as integer"),
      validation("Value is null but schema requires non-null"),
      validation("Cannot parse 'perhaps' as boolean"),
      validation(paste0("Could not parse '15/03/2024' as Date: ",
                        "Failed to parse '15/03/2024' with format '%Y-%m-%d'")),
      unrepairable$message),
    c(rep("validation", 6), "repair")
  )
  got <- repair_problems(frame)
  # The date message is R's own wording after its fixed opening.
  expect_identical(got[-6, ], expected[-6, ])
  expect_identical(got$field[6], "posted")
  expect_match(got$message[6], "^Schema validation failed: .*15/03/2024")
})

test_that("records of an array are rows of their own, and their paths name the element", {
  records <- schema("array", items = schema("object", fields = list(
    id = schema("integer", required = TRUE), when = schema("date")
  )))
  replies <- c('[{"id": 1}, 7, {"id": "x", "when": "soon"}, {"when": "2024-01-02"}]', '[{"id": 5}]')
  frame <- suppressWarnings(repair_json(replies, records, as = "data.frame", on_error = "na"))
  expect_identical(frame$.reply, c(1L, 1L, 1L, 1L, 2L))
  expect_identical(frame$id, c(1L, NA, NA, NA, 5L))
  expect_identical(frame$when, as.Date(c(NA, NA, NA, "2024-01-02", NA)))
  got <- repair_problems(frame)
  expect_identical(got$index, c(1L, 1L, 1L, 1L))
  expect_identical(got$field, c("[2]", "[3].id", "[3].when", "[4].id"))
  expect_identical(got$message[c(1, 2, 4)], validation(c(
    "Expected object, got Number(7)", "Cannot parse 'x' as integer", "Missing required field 'id'"
  )))
})

test_that("a failure under on_error = 'stop' carries the field of its value", {
  cases <- list(
    list(x = c('{"id": 1}', '{"id": 2, "reviewer": {"reviews": "many"}}'), as = "text",
         index = 2L, field = "reviewer.reviews"),
    list(x = c('{"id": 1, "tags": ["a", null]}'), as = "objects", index = 1L, field = "tags[2]"),
    list(x = c('{"id": 1}', '{"sentiment": "happy"}'), as = "data.frame", index = 2L, field = "id"),
    list(x = c('{"id": 1}', "[1, 2"), as = "text", index = 2L, field = NA_character_)
  )
  for (case in cases) {
    condition <- tryCatch(repair_json(case$x, review, as = case$as, repair = "standard"), error = identity)
    expect_s3_class(condition, "mendora_validation_error")
    expect_identical(condition$index, case$index, label = case$field)
    expect_identical(condition$field, case$field, label = case$field)
  }
})

# One table of replies through every form: text and objects fail the same
# replies with the same problems, the objects are what the text reads back
# as, and a data frame lists the same first problem for each reply.
test_that("text, objects and data frames follow one schema rule", {
  record <- schema("object", fields = list(
    id = schema("integer", required = TRUE),
    ok = schema("boolean", required = TRUE),
    label = schema("string", default = "none"),
    rank = schema("integer", default = 3),
    note = schema("string"),
    when = schema("date", required = TRUE, default = "2024-01-01"),
    items = schema("array", items = schema("object", fields = list(n = schema("integer", required = TRUE))))
  ))
  table <- list(
    list(reply = '{"id": 1, "ok": true}', field = NA),
    list(reply = '{"ok": true}', field = "id", message = "Missing required field 'id'"),
    list(reply = '{"id": 1, "ok": null}', field = "ok", message = "Value is null but schema requires non-null"),
    list(reply = '{"id": null, "ok": false}', field = "id", message = "Value is null but schema requires non-null"),
    list(reply = '{"id": 2, "ok": false, "note": null, "label": "x"}', field = NA),
    list(reply = '{"id": 3, "ok": true, "when": "someday"}', field = "when"),
    list(reply = '{"id": 4, "ok": true, "items": [{"n": 1}, {}]}', field = "items[2].n",
         message = "Missing required field 'n'"),
    list(reply = '{"id": 5, "ok": true, "items": {"n": 1}}', field = "items",
         message = "Expected array, got Object {\"n\": Number(1)}"),
    list(reply = '{"id": "6", "ok": "yes", "when": 19800}', field = NA),
    list(reply = '"text"', field = NA, message = "Expected object, got String(\"text\")", whole = TRUE)
  )
  replies <- vapply(table, `[[`, "", "reply")
  text <- suppressWarnings(repair_json(replies, record, as = "text", on_error = "na", repair = "standard"))
  objects <- suppressWarnings(repair_json(replies, record, as = "objects", on_error = "na", repair = "standard"))
  frame <- suppressWarnings(repair_json(replies, record, as = "data.frame", on_error = "na", repair = "standard"))

  expect_identical(repair_problems(objects), repair_problems(text))
  problems <- repair_problems(text)
  failed <- which(vapply(table, function(case) !is.na(case$field) || isTRUE(case$whole), NA))
  expect_identical(problems$index, failed)
  expect_identical(problems$field, vapply(table[failed], function(case) as.character(case$field), ""))
  for (k in failed) {
    message <- table[[k]]$message
    if (!is.null(message)) expect_identical(problems$message[problems$index == k], validation(message), label = replies[k])
  }
  frame_first <- repair_problems(frame)[!duplicated(repair_problems(frame)$index), ]
  rownames(frame_first) <- NULL
  expect_identical(frame_first, problems)

  ok <- setdiff(seq_along(replies), failed)
  expect_true(all(!is.na(text[ok])))
  expect_identical(objects[ok], repair_json(text[ok], record, as = "objects"))
  # Defaults are filled in every form; a null that is allowed stays null.
  expect_identical(text[[1]], '{"id":1,"label":"none","ok":true,"rank":3,"when":"2024-01-01"}')
  expect_identical(objects[[5]][c("label", "rank", "note")], list(label = "x", rank = 3L, note = NULL))
  expect_identical(frame$label[c(1, 5)], c("none", "x"))
  expect_identical(frame$rank[c(1, 5)], c(3L, 3L))
  expect_identical(frame$when[c(1, 9)], as.Date(c("2024-01-01", "2024-03-18")))
})

test_that("text and objects agree on generated replies of every kind of field", {
  record <- schema("object", fields = list(
    i = schema("integer", required = TRUE),
    n = schema("number", default = 1.5),
    s = schema("string"),
    b = schema("boolean", required = TRUE, default = TRUE),
    e = schema("enum", values = c("low", "high")),
    d = schema("date", format = c("iso8601", "us_date")),
    t = schema("timestamp", tz = "Europe/Paris"),
    a = schema("array", items = schema("integer", required = TRUE)),
    o = schema("object", fields = list(k = schema("string", required = TRUE), w = schema("date"))),
    y = schema("any")
  ))
  pools <- list(
    i = c("1", '"2"', "2.5", '"x"', "null", "true", "[1]"),
    n = c("1.25", '"3"', '"NaN"', '"x"', "null", "false"),
    s = c('"a"', "1", "null", "[1, 2]", '{"z": 1}'),
    b = c("true", '"yes"', '"perhaps"', "0", "null"),
    e = c('"low"', '"High"', "null", "1"),
    d = c('"2024-03-15"', '"03/15/2024"', '"15/03/2024"', "19797", "true", "null"),
    t = c('"2024-03-15T10:00:00"', "1710498600", '"later"', "null"),
    a = c("[1, 2]", '[1, "x"]', "[1, null]", "[]", "3", "null"),
    o = c('{"k": "v"}', '{"w": "2024-01-01"}', '{"k": "v", "w": "soon"}', '{"k": null}', '"o"', "null"),
    y = c('{"q": [1, "r"]}', "null", '"z"')
  )
  set.seed(22)
  replies <- vapply(seq_len(400), function(r) {
    present <- names(pools)[runif(length(pools)) < 0.8]
    # Mostly the first (good) value, so that many replies pass whole.
    pick <- function(pool) sample(pool, 1, prob = c(5 * (length(pool) - 1), rep(1, length(pool) - 1)))
    members <- vapply(present, function(f) sprintf('"%s": %s', f, pick(pools[[f]])), "")
    paste0("{", paste(members, collapse = ", "), "}")
  }, "")
  text <- suppressWarnings(repair_json(replies, record, as = "text", on_error = "na"))
  objects <- suppressWarnings(repair_json(replies, record, as = "objects", on_error = "na"))
  frame <- suppressWarnings(repair_json(replies, record, as = "data.frame", on_error = "na"))
  expect_identical(repair_problems(objects), repair_problems(text))
  ok <- which(!is.na(text))
  expect_gt(length(ok), 20)
  expect_lt(length(ok), 400)
  expect_identical(unname(objects[ok]), repair_json(unname(text[ok]), record, as = "objects"))
  first <- repair_problems(frame)[!duplicated(repair_problems(frame)$index), ]
  rownames(first) <- NULL
  expect_identical(first, repair_problems(text))
  # A reply without problems is a row the same in every form.
  expect_identical(frame[ok, "i"], vapply(objects[ok], function(o) o$i, 0L))
})

test_that("text R cannot hold is a problem of its reply in every form", {
  replies <- c('{"a": "x\\u0000y"}', '{"a": "fine"}')
  holds_nul <- "String contains an embedded NUL character (\\u0000), which R strings cannot hold"
  record <- schema("object", fields = list(a = schema("string")))
  # Without a schema JSON text holds it escaped, as repair_json_str gives it.
  expect_identical(repair_json(replies), c('{"a":"x\\u0000y"}', '{"a":"fine"}'))
  cases <- list(
    list(as = "objects", schema = NULL, kind = "conversion", message = holds_nul, field = NA_character_),
    list(as = "data.frame", schema = NULL, kind = "conversion", message = holds_nul, field = NA_character_),
    list(as = "text", schema = record, kind = "validation", message = validation(holds_nul), field = "a"),
    list(as = "objects", schema = record, kind = "validation", message = validation(holds_nul), field = "a"),
    list(as = "data.frame", schema = record, kind = "validation", message = validation(holds_nul), field = "a")
  )
  for (case in cases) {
    label <- paste(case$as, !is.null(case$schema))
    out <- suppressWarnings(repair_json(replies, case$schema, as = case$as, on_error = "na"))
    expect_identical(repair_problems(out), problem_rows(1, case$field, case$message, case$kind), label = label)
    second <- if (is.data.frame(out)) out$a[2] else out[[2]]
    expect_false(is.null(second), label = label)
    condition <- expect_mendora_error(repair_json(replies, case$schema, as = case$as), case$kind,
                                      paste0("Reply 1: ", case$message), label = label)
    expect_identical(condition$field, case$field, label = label)
  }
  # A message quoting such a value is cut at the NUL, as the single call's.
  counted <- schema("object", fields = list(n = schema("integer")))
  single <- tryCatch(repair_json_str('{"n": "1\\u0000"}', counted), error = conditionMessage)
  for (as in c("text", "objects", "data.frame")) {
    out <- suppressWarnings(repair_json(c('{"n": "1\\u0000"}', '{"n": 2}'), counted, as = as, on_error = "na"))
    expect_identical(repair_problems(out), problem_rows(1, "n", single), label = as)
  }
  key <- suppressWarnings(repair_json('{"x\\u0000": 1}', as = "objects", on_error = "na"))
  expect_identical(repair_problems(key)$message,
                   "Key contains an embedded NUL character (\\u0000), which R strings cannot hold")
})

test_that("every bad date of a long column is its own problem", {
  record <- schema("object", fields = list(day = schema("date"), n = schema("integer")))
  days <- format(as.Date("2020-01-01") + seq_len(12000) %% 900)
  bad <- sort(sample(length(days), 3000))
  days[bad] <- paste("day", bad)
  x <- sprintf('{"day": "%s", "n": %d}', days, seq_along(days))
  frame <- suppressWarnings(repair_json(x, record, as = "data.frame", on_error = "na"))
  expect_identical(repair_problems(frame)$index, bad)
  expect_identical(unique(repair_problems(frame)$field), "day")
  expect_identical(frame$n, seq_along(days))
  expect_identical(which(is.na(frame$day)), bad)
})

# An ALTREP class of the tests' own (fixtures/fresh_strings.c), compiled
# here, where a compiler is at hand.
fresh_strings <- function(n) {
  dir <- tempfile("fresh_strings")
  dir.create(dir)
  file.copy(test_path("fixtures", "fresh_strings.c"), dir)
  old <- setwd(dir)
  on.exit(setwd(old))
  built <- suppressWarnings(system2(file.path(R.home("bin"), "R"), c("CMD", "SHLIB", "fresh_strings.c"),
                                    stdout = TRUE, stderr = TRUE))
  library <- file.path(dir, paste0("fresh_strings", .Platform$dynlib.ext))
  if (!file.exists(library)) return(NULL)
  dyn.load(library)
  .Call("fresh_strings", as.integer(n), PACKAGE = "fresh_strings")
}

test_that("workers read every kind of character vector safely", {
  n <- 20000L
  plain <- sprintf('{"id": %d, "tag": "record number %d", "pad": "%0256d"}', seq_len(n), seq_len(n), seq_len(n))
  record <- schema("object", fields = list(id = schema("integer"), tag = schema("string"), pad = schema("string")))
  # A vector R makes its elements for on access, and keeps.
  deferred <- as.character(seq_len(n) + 0.5)
  expect_identical(repair_json(deferred, threads = 2L), repair_json(paste0(deferred, ""), threads = 1L))

  skip_on_cran()
  fresh <- fresh_strings(n)
  if (is.null(fresh)) skip("no compiler for the test's ALTREP class")
  for (as in c("text", "objects", "data.frame")) {
    expected <- repair_json(plain, record, as = as, threads = 1L)
    expect_identical(repair_json(fresh, record, as = as, threads = 2L), expected, label = as)
  }
  expect_identical(repair_json(fresh, threads = 2L), repair_json(plain, threads = 1L))

  skip_if_not_installed("vroom")
  path <- tempfile(fileext = ".txt")
  on.exit(unlink(path), add = TRUE)
  writeLines(plain, path)
  lazy <- vroom::vroom_lines(path, altrep = TRUE, progress = FALSE)
  for (as in c("text", "objects", "data.frame")) {
    expect_identical(repair_json(lazy, record, as = as, threads = 2L), repair_json(plain, record, as = as), label = as)
  }
})
