# A large document repeats scalars, and repeated values may be one R object
# in several cells; each cell must still read and change as a value of its
# own. The documents here hold well over a thousand values, as the sharing
# is only tried for documents of that size.

repeated_scalar_cases <- list(
  list(json = "7", value = 7L),
  list(json = "-2147483647", value = -2147483647L),
  list(json = "2.5", value = 2.5),
  list(json = "3000000000", value = 3e9),
  list(json = "\"en\"", value = "en"),
  list(json = "\"\"", value = ""),
  list(json = "\"\u00e9t\u00e9\"", value = "\u00e9t\u00e9"),
  list(json = "\"a string too long to be looked up for sharing\"",
       value = "a string too long to be looked up for sharing")
)

test_that("repeated scalars read as their values and change one cell at a time", {
  for (case in repeated_scalar_cases) {
    records <- rep(sprintf('{"v": %s, "w": [%s, 1, "x"]}', case$json, case$json), 600)
    x <- repair_json_str(paste0("[", paste(records, collapse = ", "), "]"), return_objects = TRUE)
    expected <- list(v = case$value, w = list(case$value, 1L, "x"))
    expect_true(all(vapply(x, identical, logical(1), expected)), label = case$json)
    if (is.character(case$value)) expect_identical(Encoding(x[[600]]$v), Encoding(case$value))

    x[[1]]$v[2] <- x[[1]]$v[1]
    x[[2]]$w[[1]][2] <- x[[2]]$w[[1]][1]
    expect_identical(x[[3]], expected, label = case$json)
    expect_identical(x[[1]]$w, expected$w, label = case$json)
    expect_identical(x[[2]]$v, case$value, label = case$json)
  }
})

test_that("zero and negative zero stay apart among repeated doubles", {
  records <- rep('{"a": 0.0, "b": -0.0, "c": -0.0, "d": 0.0}', 400)
  x <- repair_json_str(paste0("[", paste(records, collapse = ", "), "]"), return_objects = TRUE)
  signs <- vapply(x, function(v) paste(sign(1 / unlist(v)), collapse = " "), character(1))
  expect_identical(unique(signs), "1 -1 -1 1")
})
