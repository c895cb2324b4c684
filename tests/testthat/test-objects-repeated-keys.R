# Objects with the same keys share one names vector when converted; each
# must still behave as a list of its own.

test_that("objects with the same keys keep their own names under change", {
  text <- paste0(
    '[{"b": 1, "a": 2}, {"a": 3, "b": 4}, {"a": 5, "c": 6}, ',
    '{"x": {"a": 7, "b": 8}}, {"b": 9, "a": 10, "b": 11}, {}, {"": 12}]'
  )
  x <- repair_json_str(text, return_objects = TRUE)
  expect_identical(x[[1]], list(a = 2L, b = 1L))
  expect_identical(x[[2]], list(a = 3L, b = 4L))
  expect_identical(x[[3]], list(a = 5L, c = 6L))
  expect_identical(x[[4]], list(x = list(a = 7L, b = 8L)))
  expect_identical(x[[5]], list(a = 10L, b = 11L))
  expect_identical(x[[6]], setNames(list(), character(0)))
  expect_identical(names(x[[7]]), "")

  names(x[[1]])[1] <- "z"
  expect_identical(names(x[[1]]), c("z", "b"))
  expect_identical(names(x[[2]]), c("a", "b"))
  expect_identical(names(x[[4]]$x), c("a", "b"))
  expect_identical(names(x[[5]]), c("a", "b"))
})

test_that("documents with more key sequences than the table of names keep every object's names", {
  # Small and large documents alike, each with many key sequences met twice
  # and interleaved, so entries of the table collide and are replaced.
  cases <- list(small = 40L, large = 600L)
  for (sequences in cases) {
    keys <- lapply(seq_len(sequences), function(i) sprintf("k%d_%d", i, seq_len(1L + i %% 3L)))
    object_text <- function(k) {
      paste0("{", paste(sprintf('"%s": %d', k, seq_along(k)), collapse = ", "), "}")
    }
    order <- c(seq_len(sequences), rev(seq_len(sequences)))
    text <- paste0("[", paste(vapply(keys[order], object_text, character(1)), collapse = ", "), "]")
    x <- repair_json_str(text, return_objects = TRUE)
    expect_identical(lapply(x, names), keys[order])
    names(x[[1]])[1] <- "changed"
    expect_identical(names(x[[2 * sequences]]), keys[[1]])
  }
})
