# The README's R code blocks run top to bottom in a fresh session and print
# what the README shows; every help page's examples run.

# A child R process that finds the installed package under test (and so do
# the workers a README block starts), in English, in a UTF-8 locale.
run_child_r <- function(args) {
  env <- c(
    paste0("R_LIBS=", paste(.libPaths(), collapse = .Platform$path.sep)),
    "LANGUAGE=en",
    if (!isTRUE(l10n_info()[["UTF-8"]])) "LC_ALL=C.UTF-8"
  )
  log <- tempfile(fileext = ".log")
  on.exit(unlink(log))
  status <- system2(file.path(R.home("bin"), "Rscript"), c("--vanilla", shQuote(args)), env = env,
                    stdout = log, stderr = log)
  list(status = status, log = readLines(log, warn = FALSE))
}

readme_path <- function() {
  root <- test_path("..", "..")
  readme <- file.path(root, "README.md")
  description <- file.path(root, "DESCRIPTION")
  if (!file.exists(readme) || !file.exists(description)) return(NULL)
  if (!identical(unname(read.dcf(description, "Package")[1, 1]), "mendora")) return(NULL)
  readme
}

readme_results <- local({
  results <- NULL
  function() {
    if (is.null(results)) {
      out <- tempfile(fileext = ".rds")
      on.exit(unlink(out))
      run <- run_child_r(c(test_path("readme-runner.R"), readme_path(), out))
      results <<- if (file.exists(out)) readRDS(out) else run$log
    }
    results
  }
})

test_that("every R block of the README runs in order and prints what the README shows", {
  skip_on_cran()
  skip_if(is.null(readme_path()), "the README is not at hand beside the tests")
  results <- readme_results()
  expect_type(results, "list")
  if (!is.list(results)) return(invisible())
  expect_gt(length(results), 5)
  missing <- character()
  for (i in seq_along(results)) {
    block <- results[[i]]
    label <- paste("README R block", i)
    if (identical(block$status, "skipped")) {
      # Only a package that really is missing here keeps a block from running.
      expect_false(all(vapply(block$missing, requireNamespace, NA, quietly = TRUE)), label = label)
      missing <- c(missing, block$missing)
      next
    }
    expect_identical(block$status, "ran", label = paste(label, "status"),
                     info = paste(c(block$message, block$code), collapse = "\n"))
    for (piece in block$pieces) {
      if (is.null(piece$shown) || is.null(piece$printed)) next
      expect_identical(trimws(piece$printed, "right"), trimws(piece$shown, "right"),
                       label = paste(label, "output"), info = paste(piece$code, collapse = "\n"))
    }
  }
  if (length(missing)) skip(paste("blocks not run for want of:", paste(unique(missing), collapse = ", ")))
})

test_that("the examples of every help page run in a fresh session", {
  skip_on_cran()
  pages <- tools::Rd_db("mendora", lib.loc = dirname(find.package("mendora")))
  expect_gt(length(pages), 5)
  for (name in names(pages)) {
    script <- tempfile(fileext = ".R")
    tools::Rd2ex(pages[[name]], script, commentDontrun = TRUE, commentDonttest = FALSE)
    if (!file.exists(script)) next
    writeLines(c("library(mendora)", readLines(script, encoding = "UTF-8")), script, useBytes = TRUE)
    run <- run_child_r(script)
    unlink(script)
    expect_identical(run$status, 0L, label = paste("the examples of", name),
                     info = paste(tail(run$log, 15), collapse = "\n"))
  }
})
