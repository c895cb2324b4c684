# The single-call functions are a contract: every recorded reply must still
# repair to the recorded text or fail with the recorded message.
golden_path <- function() {
  shared <- Sys.getenv("MENDORA_SHARED", file.path(testthat::test_path(), "..", "..", "..", "shared"))
  file.path(shared, "golden", "standard.jsonl")
}

test_that("repair_json_str gives the recorded output for every golden input", {
  path <- golden_path()
  skip_if_not(file.exists(path), "the shared golden outputs are not laid out beside the repository")
  lines <- readLines(path, encoding = "UTF-8")
  expect_gt(length(lines), 0)
  mismatches <- character()
  misclassed <- character()
  for (i in seq_along(lines)) {
    case <- repair_json_str(lines[[i]], return_objects = TRUE)
    got <- tryCatch(list(text = repair_json_str(case$input)), error = function(e) {
      if (!identical(class(e), mendora_error_classes(kind_of_message(conditionMessage(e))))) {
        misclassed <<- c(misclassed, sprintf("line %d: %s", i, paste(class(e), collapse = "/")))
      }
      list(error = conditionMessage(e))
    })
    want <- case[intersect(c("text", "error"), names(case))]
    if (!identical(got, want)) mismatches <- c(mismatches, sprintf("line %d: %s", i, case$input))
  }
  expect_identical(head(mismatches, 10), character())
  expect_identical(head(misclassed, 10), character())
})
