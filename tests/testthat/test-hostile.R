# Hostile input: what a broken model reply, a malicious file or a careless
# caller can hand the package. Each case has one exact outcome; none may
# crash, hang or exhaust the stack.

# The result, or "error: " and the message, so one table holds both; an
# error's class is checked against the kind its message belongs to.
outcome <- function(expr) {
  tryCatch(expr, error = function(e) {
    expect_kind_matches_message(e)
    paste0("error: ", conditionMessage(e))
  })
}

# The huge inputs take seconds and hundreds of megabytes; valgrind would run
# them fifty times slower, so its run (MENDORA_UNDER_VALGRIND) leaves them out.
skip_huge <- function() {
  skip_on_cran()
  skip_if(nzchar(Sys.getenv("MENDORA_UNDER_VALGRIND")), "huge inputs are skipped under valgrind")
}

reader_error <- function(message, column) {
  sprintf("error: Failed to repair JSON: JSON parse error: %s at line 1 column %d", message, column)
}

test_that("a million nested openings stop at the nesting limit without exhausting the stack", {
  n <- 1e6
  cases <- list(
    list(input = strrep("[", n), expected = reader_error("recursion limit exceeded", 128)),
    list(input = paste0(strrep("[", n), strrep("]", n)), expected = reader_error("recursion limit exceeded", 128)),
    list(input = strrep('{"a":', n), expected = reader_error("recursion limit exceeded", 636)),
    list(input = strrep('{"a":[', n), expected = reader_error("recursion limit exceeded", 384)),
    list(input = strrep("{'a':[", n), expected = reader_error("recursion limit exceeded", 384)),
    list(input = strrep('[{"a":', n), expected = reader_error("recursion limit exceeded", 380))
  )
  for (case in cases) {
    label <- substr(case$input, 1, 12)
    expect_identical(outcome(repair_json_str(case$input)), case$expected, label = label)
    expect_identical(outcome(repair_json_str(case$input, return_objects = TRUE)), case$expected, label = label)
  }
  raw_error <- "error: Failed to repair JSON from raw bytes: JSON parse error: recursion limit exceeded at line 1 column 128"
  expect_identical(outcome(repair_json_raw(charToRaw(strrep("[", n)))), raw_error)

  # A bare key swallows the openings of an object without a quote: one level.
  swallowed <- repair_json_str(strrep("{", n))
  expect_equal(nchar(swallowed), n + 8)
  expect_identical(substr(swallowed, 1, 5), '{"{{{')

  # The deepest value the reader allows passes every road.
  deepest <- paste0(strrep("[", 127), strrep("]", 127))
  expect_identical(repair_json_str(deepest), deepest)
  expect_identical(repair_json_str(paste0(strrep("[", 127), "1,")), paste0(strrep("[", 127), "1", strrep("]", 127)))
  nested <- repair_json_str(deepest, return_objects = TRUE)
  depth <- 0L
  while (is.list(nested)) {
    depth <- depth + 1L
    nested <- if (length(nested)) nested[[1]] else NULL
  }
  expect_identical(depth, 127L)
})

test_that("a 100 MB string passes whole through the strict and the repair road", {
  skip_huge()
  big <- strrep("a", 1e8)
  quoted <- paste0('"', big, '"')
  expect_identical(repair_json_str(quoted), quoted)
  expect_identical(repair_json_str(paste0("['", big, "'")), paste0('["', big, '"]'))
  expect_identical(repair_json_str(paste0('{"k": "', big, '"}'), return_objects = TRUE), list(k = big))
  expect_identical(repair_json_raw(charToRaw(paste0("{k: '", big, "'}")), return_objects = TRUE), list(k = big))
})

test_that("a ten-million-element array keeps every element", {
  skip_huge()
  n <- 1e7
  elements <- paste(rep("1", n), collapse = ",")
  strict <- paste0("[", elements, "]")
  expect_identical(repair_json_str(strict, return_objects = TRUE), rep(1L, n))
  expect_identical(repair_json_str(paste0("[", elements, ",")), strict)
  mixed <- repair_json_str(paste0("[", elements, ", True"), return_objects = TRUE)
  expect_equal(length(mixed), n + 1)
  expect_identical(mixed[[n + 1]], TRUE)
})

test_that("every control character has its outcome, raw or escaped", {
  control_error <- function(column) {
    sprintf(
      "error: Failed to repair JSON from raw bytes: JSON parse error: %s at line 1 column %d",
      "control character (\\u0000-\\u001F) found while parsing a string", column
    )
  }
  whitespace <- 0x09:0x0D
  for (code in 0:31) {
    label <- sprintf("U+%04X", code)
    # Inside a string the character is copied and the reader refuses it.
    expect_identical(outcome(repair_json_raw(as.raw(c(0x5B, 0x22, code, 0x22, 0x5D)))), control_error(3), label = label)
    # Between tokens it is whitespace or the start of an unquoted string.
    bare <- outcome(repair_json_raw(as.raw(c(0x5B, code, 0x5D))))
    key <- outcome(repair_json_raw(as.raw(c(0x7B, 0x61, code, 0x3A, 0x31, 0x7D))))
    if (code %in% whitespace) {
      expect_identical(bare, "[]", label = label)
      expect_identical(key, '{"a":1}', label = label)
    } else {
      expect_identical(bare, control_error(3), label = label)
      expect_identical(key, control_error(4), label = label)
    }
    if (code == 0) next
    # Escaped, it is an ordinary character in both result forms.
    escaped <- sprintf('["\\u%04x"]', code)
    character <- rawToChar(as.raw(code))
    expect_identical(repair_json_str(escaped, return_objects = TRUE), character, label = label)
    expect_identical(repair_json_str(sprintf("{'\\u%04x': 1}", code), return_objects = TRUE), setNames(list(1L), character), label = label)
    short <- c("8" = "\\b", "9" = "\\t", "10" = "\\n", "12" = "\\f", "13" = "\\r")[as.character(code)]
    written <- if (is.na(short)) escaped else sprintf('["%s"]', short)
    expect_identical(repair_json_str(escaped), written, label = label)
  }
  # U+0000 survives as JSON text but cannot become an R string.
  expect_identical(repair_json_str('["\\u0000"]'), '["\\u0000"]')
  expect_identical(
    outcome(repair_json_str('["\\u0000"]', return_objects = TRUE)),
    "error: String contains an embedded NUL character (\\u0000), which R strings cannot hold"
  )
  expect_identical(
    outcome(repair_json_str('{"\\u0000": 1}', return_objects = TRUE)),
    "error: Key contains an embedded NUL character (\\u0000), which R strings cannot hold"
  )
  expect_identical(repair_json_raw(as.raw(c(0x5B, 0x22, 0x7F, 0x22, 0x5D))), "[\"\x7f\"]")
})

test_that("lone and paired surrogate escapes", {
  cases <- list(
    list(input = '["\\ud83d\\ude00"]', expected = '["\U0001F600"]'),
    list(input = "['\\ud83d\\ude00'", expected = '["\U0001F600"]'),
    list(input = '["\\uD83D\\uDE00"]', expected = '["\U0001F600"]'),
    list(input = '["\\ud83d"]', expected = reader_error("unexpected end of hex escape", 9)),
    list(input = "['\\ud83d'", expected = reader_error("unexpected end of hex escape", 9)),
    list(input = '["\\ud83dx"]', expected = reader_error("unexpected end of hex escape", 9)),
    list(input = '["\\ude00"]', expected = reader_error("lone leading surrogate in hex escape", 8)),
    list(input = '["\\ude00\\ud83d"]', expected = reader_error("lone leading surrogate in hex escape", 8)),
    list(input = '["\\ud83d\\ud83d"]', expected = reader_error("lone leading surrogate in hex escape", 14)),
    list(input = '["\\ud83d\\u0041"]', expected = reader_error("lone leading surrogate in hex escape", 14))
  )
  for (case in cases) {
    for (ensure_ascii in c(TRUE, FALSE)) {
      expect_identical(
        outcome(repair_json_str(case$input, ensure_ascii = ensure_ascii)), case$expected,
        label = sprintf("%s, ensure_ascii = %s", case$input, ensure_ascii)
      )
    }
  }
  # A surrogate encoded directly in UTF-8 is not UTF-8 at all.
  expect_identical(
    outcome(repair_json_raw(as.raw(c(0x5B, 0x22, 0xED, 0xA0, 0xBD, 0x22, 0x5D)))),
    "error: Invalid UTF-8 data in raw bytes: IO error: stream did not contain valid UTF-8"
  )
})

test_that("overlong and truncated UTF-8 is refused on every road", {
  sequences <- list(
    overlong_slash = c(0xC0, 0xAF), overlong_three = c(0xE0, 0x80, 0xAF), overlong_four = c(0xF0, 0x80, 0x80, 0xAF),
    surrogate = c(0xED, 0xA0, 0x80), above_max = c(0xF4, 0x90, 0x80, 0x80), truncated_euro = c(0xE2, 0x82),
    truncated_emoji = c(0xF0, 0x9F, 0x98), lone_continuation = 0x80, ff = 0xFF, lead_at_end = 0xC3
  )
  path <- tempfile(fileext = ".json")
  on.exit(unlink(path))
  for (name in names(sequences)) {
    bytes <- sequences[[name]]
    for (input in list(c(0x5B, 0x22, bytes, 0x22, 0x5D), c(0x5B, 0x31, 0x5D, bytes), bytes)) {
      input <- as.raw(input)
      expect_identical(
        outcome(repair_json_raw(input)),
        "error: Invalid UTF-8 data in raw bytes: IO error: stream did not contain valid UTF-8",
        label = name
      )
      writeBin(input, path)
      expect_identical(
        outcome(repair_json_file(path)),
        sprintf("error: Failed to repair JSON from file '%s': IO error: stream did not contain valid UTF-8", path),
        label = name
      )
      expect_identical(
        outcome(repair_json_str(rawToChar(input))),
        "error: Invalid UTF-8 in json_str: the string must be valid UTF-8",
        label = name
      )
    }
  }
})

test_that("paths that are no readable file get their own message", {
  directory <- tempfile("a dir%d")
  dir.create(directory)
  on.exit(unlink(directory, recursive = TRUE))
  expect_identical(outcome(repair_json_file(directory)), sprintf("error: '%s' is a directory, not a file", directory))

  percent <- file.path(directory, "100%s%n%%.json")
  expect_identical(
    outcome(repair_json_file(percent)),
    sprintf("error: File not found: '%s'. Please check the file path.", percent)
  )
  writeLines("{a: 1}", percent)
  expect_identical(repair_json_file(percent), '{"a":1}')
  writeBin(as.raw(c(0x5B, 0xC0, 0xAF, 0x5D)), percent)
  expect_identical(
    outcome(repair_json_file(percent)),
    sprintf("error: Failed to repair JSON from file '%s': IO error: stream did not contain valid UTF-8", percent)
  )

  # Opening succeeds, reading fails: even root cannot read address 0.
  skip_if_not(file.exists("/proc/self/mem"))
  expect_identical(
    outcome(repair_json_file("/proc/self/mem")),
    "error: Failed to repair JSON from file '/proc/self/mem': IO error: Input/output error"
  )
})

test_that("schemas nested ten thousand deep build, validate, convert and display", {
  nest <- function(depth, wrap, leaf = list(type = "integer")) {
    schema <- leaf
    for (i in seq_len(depth)) schema <- wrap(schema)
    schema
  }
  arrays <- nest(1e4, function(s) list(type = "array", items = s))
  objects <- nest(1e4, function(s) list(type = "object", fields = list(a = s)))
  mixed <- nest(5e3, function(s) list(type = "object", fields = list(a = list(type = "array", items = s))))
  cases <- list(
    list(schema = arrays, input = "[[1]]", text = "error: Schema validation failed: Expected array",
         objects = "error: Schema validation failed: Error at array index 0: Error at array index 0: Expected array, got Number(1)"),
    list(schema = arrays, input = "[[], []]", text = "[[],[]]", objects = list(list(), list())),
    list(schema = objects, input = '{"a": {"a": 1}}', text = "error: Schema validation failed: Expected object for map schema",
         objects = "error: Schema validation failed: Expected object, got Number(1)"),
    list(schema = objects, input = '{"b": 1}', text = "{}", objects = setNames(list(), character(0))),
    list(schema = mixed, input = '{"a": [{"a": []}]}', text = '{"a":[{"a":[]}]}', objects = list(a = list(list(a = list()))))
  )
  for (case in cases) {
    handle <- MendoraSchemaBuilt$new(case$schema)
    for (schema in list(case$schema, handle)) {
      expect_identical(outcome(repair_json_str(case$input, schema = schema)), case$text, label = case$input)
      expect_identical(outcome(repair_json_str(case$input, schema = schema, return_objects = TRUE)), case$objects, label = case$input)
    }
  }
  # The first fault, however deep, is reported without context.
  broken <- nest(1e4, function(s) list(type = "array", items = s), leaf = list(type = "nope"))
  expect_identical(outcome(MendoraSchemaBuilt$new(broken)), "error: Invalid schema: Unknown schema type: nope")
  expect_identical(outcome(repair_json_str("[]", schema = broken)), "error: Invalid schema: Unknown schema type: nope")

  # The display indents two spaces a level: a text of about 200 MB.
  skip_huge()
  text <- MendoraSchemaBuilt$new(arrays)$format()
  expect_identical(nchar(text, type = "bytes"), 200040009L)
  expect_identical(substr(text, 1, 8), "[\n  [\n  ")
})

test_that("malformed bytes in a schema's texts never reach a result as invalid UTF-8", {
  bad <- "a\xffb"
  shown <- "a\ufffdb"
  required_field <- function(node) list(type = "object", fields = setNames(list(c(node, required = TRUE)), bad))
  cases <- list(
    list(result = repair_json_str("{}", schema = required_field(list(type = "integer"))), expected = sprintf('{"%s":null}', shown)),
    list(result = names(repair_json_str("{}", schema = required_field(list(type = "any")), return_objects = TRUE)), expected = shown),
    list(result = repair_json_str("{}", schema = list(type = "object", fields = list(d = list(type = "string", required = TRUE, default = bad)))),
         expected = sprintf('{"d":"%s"}', shown)),
    list(result = outcome(repair_json_str('"q"', schema = list(type = "enum", values = c(bad, "x")))),
         expected = sprintf("error: Schema validation failed: Value 'q' is not one of the allowed enum values: [\"%s\", \"x\"]", shown)),
    list(result = MendoraSchemaBuilt$new(list(type = "enum", values = bad))$format(), expected = sprintf('"enum" ["%s"]', shown)),
    list(result = outcome(repair_json_str("1", schema = list(type = bad))), expected = sprintf("error: Invalid schema: Unknown schema type: %s", shown))
  )
  for (case in cases) {
    expect_true(all(validUTF8(case$result)))
    expect_identical(case$result, case$expected)
  }
})
