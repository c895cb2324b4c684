# The three repair entry points as R sees them: argument refusals, the
# messages of each road, encodings, and a few repairs through every road.

# Runs one text through the string, raw and file roads; returns each road's
# result, or its error message.
repair_on_every_road <- function(text, ...) {
  bytes <- charToRaw(enc2utf8(text))
  path <- tempfile(fileext = ".json")
  on.exit(unlink(path))
  writeBin(bytes, path)
  attempt <- function(expr) tryCatch(expr, error = conditionMessage)
  list(
    str = attempt(repair_json_str(text, ...)),
    raw = attempt(repair_json_raw(bytes, ...)),
    file = attempt(repair_json_file(path, ...))
  )
}

test_that("representative repairs agree on the string, raw and file roads", {
  fenced <- paste0(
    "Sure! Here it is:\n```json\n",
    "{name: 'Ann', tags: ['a', 'b',], age: 41}\n```\nAnything else?"
  )
  cases <- list(
    list(input = '{"key": "value",}', json = '{"key":"value"}'),
    list(input = '{"b": 1, "a": 2}', json = '{"a":2,"b":1}'),
    list(input = fenced, json = '{"age":41,"name":"Ann","tags":["a","b"]}'),
    list(input = "{'ok': True, 'missing': None, 'no': False}", json = '{"missing":null,"no":false,"ok":true}'),
    list(input = '{"name": "Zoë", "city": "東京"', json = '{"city":"東京","name":"Zoë"}'),
    list(input = "   ", json = "{}")
  )
  for (case in cases) {
    results <- repair_on_every_road(case$input)
    for (road in names(results)) {
      expect_identical(results[[road]], case$json, label = sprintf("%s road on %s", road, encodeString(case$input)))
    }
  }
})

test_that("the JSON text result is one UTF-8 string", {
  result <- repair_json_str("{'name': 'Zoë'}")
  expect_identical(Encoding(result), "UTF-8")
  expect_identical(result, '{"name":"Zoë"}')
})

test_that("ensure_ascii does not change the result", {
  texts <- c("{'name': 'Zoë', city: \"東京\", emoji: '\U0001F600'}", '["\\u00e9", "é"]', "[1, 2")
  for (text in texts) {
    expect_identical(
      repair_json_str(text, ensure_ascii = TRUE),
      repair_json_str(text, ensure_ascii = FALSE),
      label = text
    )
  }
})

test_that("return_objects = TRUE hands the repaired value to R", {
  reply <- "Sure! Here it is:\n```json\n{name: 'Ann', tags: ['a', 'b',], age: 41}\n```"
  expect_identical(
    repair_json_str(reply, return_objects = TRUE),
    list(age = 41L, name = "Ann", tags = c("a", "b"))
  )
})

test_that("int64 selects a policy by exact text and never fails", {
  big <- "9007199254740993"
  as_double <- repair_json_str(big, return_objects = TRUE, int64 = "double")
  for (other in c("BIT64", "Double", "anything", "")) {
    expect_identical(repair_json_str(big, return_objects = TRUE, int64 = other), as_double, label = other)
  }
  expect_identical(repair_json_str(big, return_objects = TRUE, int64 = "string"), big)
})

test_that("refused arguments give their conversion message, the first one wins", {
  cases <- list(
    list(call = quote(repair_json_str(NA)), message = "Must not be NA."),
    list(call = quote(repair_json_str(NA_character_)), message = "Must not be NA."),
    list(call = quote(repair_json_str(NA_integer_)), message = "Must not be NA."),
    list(call = quote(repair_json_str(NA_real_)), message = "Must not be NA."),
    list(call = quote(repair_json_str(NA_complex_)), message = "Must not be NA."),
    list(call = quote(repair_json_str("x", return_objects = NA)), message = "Must not be NA."),
    list(call = quote(repair_json_str("x", ensure_ascii = NA_integer_)), message = "Must not be NA."),
    list(call = quote(repair_json_str("x", int64 = NA)), message = "Must not be NA."),
    list(call = quote(repair_json_str(character(0))), message = "Expected non zero length"),
    list(call = quote(repair_json_str(NULL)), message = "Expected non zero length"),
    list(call = quote(repair_json_str("x", return_objects = logical(0))), message = "Expected non zero length"),
    list(
      call = quote(repair_json_str(c("{}", "[]"))),
      message = "Expected a single value, got a character vector of length 2"
    ),
    list(
      call = quote(repair_json_str("x", return_objects = c(TRUE, FALSE))),
      message = "Expected a single value, got a logical vector of length 2"
    ),
    list(call = quote(repair_json_str(1)), message = "Expected a character string, got a double vector: 1"),
    list(call = quote(repair_json_str(2L)), message = "Expected a character string, got an integer vector: 2"),
    list(call = quote(repair_json_str(TRUE)), message = "Expected a character string, got a logical vector: TRUE"),
    list(call = quote(repair_json_str(list("{}"))), message = "Expected a character string, got a list of length 1"),
    list(
      call = quote(repair_json_str(factor("a"))),
      message = "Expected a character string, got an object of class 'factor'"
    ),
    list(call = quote(repair_json_str(mean)), message = "Expected a character string, got a function"),
    list(call = quote(repair_json_str("x", int64 = 64)), message = "Expected a character string, got a double vector: 64"),
    list(call = quote(repair_json_str("{}", return_objects = 1)), message = "Expected a logical value, got a double vector: 1"),
    list(
      call = quote(repair_json_str("{}", ensure_ascii = "yes")),
      message = 'Expected a logical value, got a character vector: "yes"'
    ),
    list(call = quote(repair_json_str("{}", return_objects = NULL)), message = "Expected a logical value, got NULL"),
    list(
      call = quote(repair_json_str("{}", return_objects = numeric(0))),
      message = "Expected a logical value, got a double vector of length 0"
    ),
    list(call = quote(repair_json_raw("{}")), message = 'Expected a raw vector, got a character vector: "{}"'),
    list(call = quote(repair_json_raw(NA)), message = "Expected a raw vector, got a logical vector: NA"),
    list(call = quote(repair_json_file(c("a", "b"))), message = "Expected a single value, got a character vector of length 2"),
    # With several bad arguments only the first, in argument order, counts.
    list(call = quote(repair_json_str(1, return_objects = NA)), message = "Expected a character string, got a double vector: 1"),
    list(call = quote(repair_json_str("x", return_objects = 1, int64 = NA)), message = "Expected a logical value, got a double vector: 1"),
    list(call = quote(repair_json_raw(raw(0), return_objects = NA)), message = "Must not be NA."),
    list(call = quote(repair_json_file("no/such/file.json", ensure_ascii = "no")), message = 'Expected a logical value, got a character vector: "no"')
  )
  for (case in cases) {
    expect_mendora_error(eval(case$call), "argument", case$message, label = deparse(case$call))
  }
})

test_that("descriptions of refused values stay short and valid UTF-8", {
  expect_mendora_error(
    repair_json_str("{}", ensure_ascii = strrep("é", 100)), "argument",
    paste0('Expected a logical value, got a character vector: "', strrep("é", 20), '..."')
  )
  expect_mendora_error(
    repair_json_str("{}", ensure_ascii = "a\xffb"), "argument",
    'Expected a logical value, got a character vector: "a\ufffdb"'
  )
  expect_mendora_error(repair_json_str(1.5), "argument", "Expected a character string, got a double vector: 1.5")
})

test_that("a symbol is accepted as a text argument", {
  expect_identical(repair_json_str(as.symbol("hello")), '"hello"')
  expect_identical(repair_json_str("[1]", int64 = as.symbol("string")), "[1]")
})

test_that("strings held in other encodings are translated or refused", {
  latin1 <- '{"word": "caf\xe9"}'
  Encoding(latin1) <- "latin1"
  result <- repair_json_str(latin1)
  expect_identical(result, '{"word":"café"}')
  expect_identical(Encoding(result), "UTF-8")

  marked_bytes <- '{"word": "caf\xe9"}'
  Encoding(marked_bytes) <- "bytes"
  mislabelled <- "[\"\xff\"]"
  Encoding(mislabelled) <- "UTF-8"
  cases <- list(
    list(call = quote(repair_json_str(marked_bytes)), argument = "json_str"),
    list(call = quote(repair_json_str(mislabelled)), argument = "json_str"),
    list(call = quote(repair_json_str("[\"\xff\"]")), argument = "json_str"),
    list(call = quote(repair_json_file(marked_bytes)), argument = "path"),
    list(call = quote(repair_json_str("[]", int64 = marked_bytes)), argument = "int64")
  )
  for (case in cases) {
    expect_mendora_error(
      eval(case$call), "argument",
      sprintf("Invalid UTF-8 in %s: the string must be valid UTF-8", case$argument),
      label = deparse(case$call)
    )
  }
})

test_that("a text that cannot be repaired fails with its road's prefix", {
  error <- "JSON parse error: trailing comma at line 1 column 4"
  results <- repair_on_every_road("[1, /* c */ ]")
  expect_identical(results$str, paste0("Failed to repair JSON: ", error))
  expect_identical(results$raw, paste0("Failed to repair JSON from raw bytes: ", error))
  expect_match(results$file, paste0("^Failed to repair JSON from file '.*': ", error, "$"))
})

test_that("a text that cannot be repaired is a repair error carrying its position on every road", {
  text <- "[1, /* c */ ]"
  path <- tempfile(fileext = ".json")
  writeBin(charToRaw(text), path)
  on.exit(unlink(path))
  error <- "JSON parse error: trailing comma at line 1 column 4"
  cases <- list(
    list(call = quote(repair_json_str(text)), prefix = "Failed to repair JSON: ", path = NULL),
    list(call = quote(repair_json_raw(charToRaw(text))), prefix = "Failed to repair JSON from raw bytes: ", path = NULL),
    list(call = quote(repair_json_file(path)), prefix = sprintf("Failed to repair JSON from file '%s': ", path),
         path = path)
  )
  for (case in cases) {
    condition <- expect_mendora_error(eval(case$call), "repair", paste0(case$prefix, error), label = deparse(case$call))
    expect_identical(condition$line, 1L)
    expect_identical(condition$column, 4L)
    expect_identical(condition$path, case$path)
  }
  caught <- tryCatch(repair_json_str(text), mendora_repair_error = function(e) "repair", error = function(e) "other")
  expect_identical(caught, "repair")
})

test_that("errors without a position or a path carry no such fields", {
  for (call in list(quote(repair_json_str(NA)), quote(repair_json_raw(as.raw(c(0xC3, 0x28)))),
                    quote(repair_json_file("no/such/file.json")))) {
    condition <- tryCatch(eval(call), error = identity)
    expect_null(condition$line, label = deparse(call))
    expect_null(condition$column, label = deparse(call))
  }
  expect_null(tryCatch(repair_json_str(NA), error = identity)$path)
})

test_that("raw vectors: empty and invalid UTF-8 input", {
  expect_mendora_error(repair_json_raw(raw(0)), "argument", "Empty raw vector provided. Please provide valid JSON bytes.")
  expect_mendora_error(
    repair_json_raw(as.raw(c(0xC3, 0x28))), "repair",
    "Invalid UTF-8 data in raw bytes: IO error: stream did not contain valid UTF-8"
  )
})

test_that("files that cannot be read are reported with their path", {
  missing <- c("", "no/such/file.json", "~/no-such-mendora-file.json", file.path(tempdir(), "100%s%d%% missing.json"))
  for (path in missing) {
    error <- expect_mendora_error(repair_json_file(path), "file",
                                  sprintf("File not found: '%s'. Please check the file path.", path))
    expect_identical(error$path, path)
  }

  directory <- tempfile("dir")
  dir.create(directory)
  on.exit(unlink(directory, recursive = TRUE))
  error <- expect_mendora_error(repair_json_file(directory), "file",
                                sprintf("'%s' is a directory, not a file", directory))
  expect_identical(error$path, directory)

  not_utf8 <- tempfile(fileext = ".json")
  writeBin(as.raw(c(0x5B, 0x22, 0xC3, 0x28, 0x22, 0x5D)), not_utf8)
  on.exit(unlink(not_utf8), add = TRUE)
  error <- expect_mendora_error(
    repair_json_file(not_utf8), "repair",
    sprintf("Failed to repair JSON from file '%s': IO error: stream did not contain valid UTF-8", not_utf8)
  )
  expect_identical(error$path, not_utf8)
})

test_that("a file the process may not read is reported as such", {
  skip_on_os("windows")
  skip_if(Sys.info()[["effective_user"]] == "root", "root may read every file")
  path <- tempfile(fileext = ".json")
  writeLines("[1]", path)
  on.exit(unlink(path))
  Sys.chmod(path, "000")
  skip_if(file.access(path, 4) == 0, "the file stays readable")
  error <- expect_mendora_error(repair_json_file(path), "file", sprintf("Permission denied reading file '%s'", path))
  expect_identical(error$path, path)
})

test_that("a long non-ASCII message is cut at a character boundary", {
  skip_on_os("windows")
  path <- strrep("é", 600)
  condition <- tryCatch(repair_json_file(path), error = identity)
  expect_identical(class(condition), mendora_error_classes("file"))
  message <- conditionMessage(condition)
  expect_true(startsWith(message, "File not found: 'éé"))
  expect_true(validUTF8(message))

  # Outside a UTF-8 session R itself would cut at any byte.
  old <- Sys.getlocale("LC_CTYPE")
  on.exit(Sys.setlocale("LC_CTYPE", old))
  suppressWarnings(Sys.setlocale("LC_CTYPE", "C"))
  message <- tryCatch(repair_json_file(path), error = conditionMessage)
  expect_true(validUTF8(message))
  expect_lt(nchar(message, type = "bytes"), getOption("warning.length"))
})

test_that("R continues normally after a refused call", {
  expect_mendora_error(repair_json_str(NA), "argument", "Must not be NA.")
  expect_identical(repair_json_str("[1,]"), "[1]")
})
