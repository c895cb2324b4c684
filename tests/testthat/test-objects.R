# Repaired values returned as R objects without a schema, under the three
# integer policies.

to_r <- function(json, int64 = "double") {
  repair_json_str(json, return_objects = TRUE, int64 = int64)
}

# bit64's own value for the digits; NULL where bit64 is absent, and the tests
# that would compare with it are skipped there.
i64 <- function(digits) {
  if (!requireNamespace("bit64", quietly = TRUE)) return(NULL)
  # The smallest int64 is the bit pattern bit64 calls NA, which
  # as.integer64() reaches only with a warning.
  if (identical(digits, "-9223372036854775808")) return(bit64::NA_integer64_)
  bit64::as.integer64(digits)
}

# identical() on doubles compares numerically and takes every NaN for every
# other; integer64 values are bit patterns, many of them NaNs as doubles, so
# compare bits.
expect_same_r <- function(actual, expected, case) {
  expect(
    identical(actual, expected, num.eq = FALSE),
    sprintf("%s\n  got:      %s\n  expected: %s", case, deparse1(actual), deparse1(expected))
  )
}

# One row per JSON text: the R value under "double", "string" and "bit64".
# A row with one value gives the same value under every policy.
conversion_cases <- function() {
  same <- function(json, value) list(json = json, double = value, string = value, bit64 = value)
  per_policy <- function(json, double, string, bit64) {
    list(json = json, double = double, string = string, bit64 = bit64)
  }
  list(
    same("null", NULL),
    same("true", TRUE),
    same("false", FALSE),
    same('"Ann"', "Ann"),
    same('""', ""),
    same("1.5", 1.5),
    same("[]", list()),
    same("{}", setNames(list(), character(0))),
    same("2147483647", 2147483647L),
    same("-2147483647", -2147483647L),
    same("-2147483648", NA_integer_),
    per_policy("2147483648", 2147483648, "2147483648", i64("2147483648")),
    per_policy("-2147483649", -2147483649, "-2147483649", i64("-2147483649")),
    per_policy("9007199254740993", 9007199254740992, "9007199254740993", i64("9007199254740993")),
    per_policy("9223372036854775807", 2^63, "9223372036854775807", i64("9223372036854775807")),
    # bit64 reads its lowest value as its NA; the bits are the same.
    per_policy("-9223372036854775808", -2^63, "-9223372036854775808", i64("-9223372036854775808")),
    # Beyond the signed 64-bit range: never integer64.
    per_policy("9223372036854775808", 2^63, "9223372036854775808", 2^63),
    per_policy("18446744073709551615", 1.8446744073709552e19, "18446744073709551615", 1.8446744073709552e19),
    same("[1, 2, 3]", 1:3),
    same("[-2147483648, 7]", c(NA_integer_, 7L)),
    same("[1, 2.5]", c(1, 2.5)),
    same("[1.0, 2]", c(1, 2)),
    per_policy("[1, 3000000000]", c(1, 3e9), list(1L, "3000000000"), list(1L, i64("3000000000"))),
    per_policy(
      "[-3000000000, 2.5, 18446744073709551615]",
      c(-3e9, 2.5, 1.8446744073709552e19),
      list("-3000000000", 2.5, "18446744073709551615"),
      list(i64("-3000000000"), 2.5, 1.8446744073709552e19)
    ),
    # Huge values alone do not break the double vector, under any policy.
    same("[1, 18446744073709551615]", c(1, 1.8446744073709552e19)),
    same("[true, false, true]", c(TRUE, FALSE, TRUE)),
    same('["a", "", "b"]', c("a", "", "b")),
    same("[null, null]", list(NULL, NULL)),
    same("[1, null]", list(1L, NULL)),
    same('[1, "a", true, 2.5]', list(1L, "a", TRUE, 2.5)),
    same("[[1], [2]]", list(1L, 2L)),
    same("[[], {}]", list(list(), setNames(list(), character(0)))),
    same('{"b": 1, "a": 2}', list(a = 2L, b = 1L)),
    same('{"": 1}', setNames(list(1L), "")),
    same('[{"a": 1}, {"a": [true]}]', list(list(a = 1L), list(a = TRUE))),
    same(
      '{"z": {"y": [1, {"x": null}], "w": []}, "k": "v"}',
      list(k = "v", z = list(w = list(), y = list(1L, list(x = NULL))))
    ),
    per_policy(
      '{"id": 12345678901, "n": 3}',
      list(id = 12345678901, n = 3L),
      list(id = "12345678901", n = 3L),
      list(id = i64("12345678901"), n = 3L)
    )
  )
}

test_that("values convert as their policy asks", {
  for (case in conversion_cases()) {
    for (policy in c("double", "string")) {
      expect_same_r(to_r(case$json, policy), case[[policy]], sprintf("%s under %s", case$json, policy))
    }
  }
})

test_that("large integers become bit64's integer64 under bit64", {
  skip_if_not_installed("bit64")
  for (case in conversion_cases()) {
    expect_same_r(to_r(case$json, "bit64"), case$bit64, sprintf("%s under bit64", case$json))
  }
})

test_that("any other int64 text selects double", {
  for (case in conversion_cases()) {
    for (policy in c("BIT64", "Double", "String", "", "bit64 ", "anything")) {
      expect_same_r(to_r(case$json, policy), case$double, sprintf("%s under '%s'", case$json, policy))
    }
  }
})

test_that("the empty array and the empty object differ only in names", {
  arr <- to_r("[]")
  obj <- to_r("{}")
  expect_null(names(arr))
  expect_identical(names(obj), character(0))
  expect_false(identical(arr, obj))
})

test_that("integer64 scalars do not share one class vector", {
  skip_if_not_installed("bit64")
  x <- to_r("[3000000000, 4000000000, 1]", "bit64")
  class(x[[1]]) <- "changed"
  expect_identical(class(x[[2]]), "integer64")
  expect_identical(as.character(x[[2]]), "4000000000")
})

test_that("non-ASCII strings and keys are marked UTF-8", {
  x <- to_r('{"cl\u00e9": "na\u00efve", "k": ["\u00fc", "x"], "e": "\U0001F600"}')
  expected <- setNames(list("na\u00efve", "\U0001F600", c("\u00fc", "x")), c("cl\u00e9", "e", "k"))
  expect_same_r(x, expected, "non-ASCII")
  expect_identical(Encoding(names(x)), c("UTF-8", "unknown", "unknown"))
  expect_identical(Encoding(x[["cl\u00e9"]]), "UTF-8")
  expect_identical(Encoding(x$k), c("UTF-8", "unknown"))
  expect_identical(Encoding(x$e), "UTF-8")
})

test_that("a NUL character inside a string or key raises an error, not a cut string", {
  value_nul <- "String contains an embedded NUL character (\\u0000), which R strings cannot hold"
  key_nul <- "Key contains an embedded NUL character (\\u0000), which R strings cannot hold"
  cases <- list(
    list(json = '"a\\u0000b"', message = value_nul),
    list(json = '["ok", "\\u0000"]', message = value_nul),
    list(json = '[1, {"deep": ["x", "tail\\u0000"]}]', message = value_nul),
    list(json = '{"a\\u0000b": 1}', message = key_nul),
    list(json = '[{"fine": 1}, {"\\u0000": 2}]', message = key_nul)
  )
  for (case in cases) {
    for (policy in c("double", "string", "bit64")) {
      expect_mendora_error(to_r(case$json, policy), "conversion", case$message)
    }
  }
  # The text form carries the character escaped and is unaffected.
  expect_identical(repair_json_str('"a\\u0000b"'), '"a\\u0000b"')
  # The session goes on normally afterwards.
  expect_identical(to_r('{"a": [1, 2]}'), list(a = 1:2))
})

test_that("the typical model reply becomes a named list", {
  reply <- "Sure! Here it is:\n```json\n{name: 'Ann', tags: ['a', 'b',], age: 41}\n```"
  for (policy in c("double", "string", "bit64")) {
    expect_same_r(to_r(reply, policy), list(age = 41L, name = "Ann", tags = c("a", "b")), policy)
  }
})

test_that("a million-element array and the deepest nesting convert", {
  n <- 1e6
  expect_identical(to_r(paste0("[", paste(seq_len(n), collapse = ","), "]")), seq_len(n))
  halves <- paste0("[", paste(seq_len(n) + 0.5, collapse = ","), "]")
  expect_identical(to_r(halves), seq_len(n) + 0.5)
  strings <- to_r(paste0("[", paste0('"s', seq_len(n), '"', collapse = ","), "]"))
  expect_identical(strings, paste0("s", seq_len(n)))
  objects <- to_r(paste0("[", strrep('{"k":1},', n - 1), '{"k":2}]'))
  expect_length(objects, n)
  expect_identical(objects[[n]], list(k = 2L))

  depth <- 127
  arrays <- to_r(paste0(strrep("[", depth), "7", strrep("]", depth)))
  lists <- 0
  while (is.list(arrays) && length(arrays) == 1) {
    arrays <- arrays[[1]]
    lists <- lists + 1
  }
  expect_identical(lists, depth - 1)
  expect_identical(arrays, 7L)
  objects <- to_r(paste0(strrep('{"a":', depth), "null", strrep("}", depth)))
  named <- 0
  while (identical(names(objects), "a")) {
    objects <- objects[[1]]
    named <- named + 1
  }
  expect_identical(named, depth)
  expect_null(objects)
})
