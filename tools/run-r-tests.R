# Runs the R test suite against the package installed in MENDORA_TEST_LIB and
# writes "passed failed skipped" to the file MENDORA_TEST_SUMMARY for
# tools/run-tests.sh.
# The full suite: tests marked skip_on_cran() (large inputs, workers) run too.
Sys.setenv(NOT_CRAN = "true")
lib <- Sys.getenv("MENDORA_TEST_LIB")
if (nzchar(lib)) .libPaths(c(lib, .libPaths()))
suppressPackageStartupMessages(library(mendora))
results <- testthat::test_dir(
  "tests/testthat",
  package = "mendora",
  load_package = "installed",
  reporter = testthat::ProgressReporter$new(show_praise = FALSE),
  stop_on_failure = FALSE
)
df <- as.data.frame(results)
passed <- sum(df$passed)
failed <- sum(df$failed) + sum(df$error)
skipped <- sum(df$skipped)
out <- Sys.getenv("MENDORA_TEST_SUMMARY")
line <- sprintf("%d %d %d", passed, failed, skipped)
if (nzchar(out)) writeLines(line, out) else cat(line, "\n")
