# An interrupt during a long batch ends the call with R's own interrupt
# condition, between rounds, and leaves the session usable.

test_that("a batch stops at an interrupt and the session goes on", {
  skip_on_cran()
  skip_on_os("windows")
  folder <- tempfile("batch-interrupt")
  dir.create(folder)
  on.exit(unlink(folder, recursive = TRUE), add = TRUE)
  pid_file <- file.path(folder, "pid")
  out_file <- file.path(folder, "out")
  child <- file.path(folder, "child.R")
  writeLines(c(
    sprintf(".libPaths(c(%s, .libPaths()))", deparse(dirname(find.package("mendora")))),
    "suppressPackageStartupMessages(library(mendora))",
    "x <- rep(\"{name: 'Ann', tags: ['a', 'b',], note: 'some text here', n: 1,}\", 1e7)",
    sprintf("writeLines(as.character(Sys.getpid()), %s)", deparse(pid_file)),
    "result <- tryCatch({ repair_json(x, threads = 2L); 'finished' }, interrupt = function(e) 'interrupted')",
    "cat(result, repair_json('{a: 1,}'), '\\n')"
  ), child)
  system2(file.path(R.home("bin"), "Rscript"), child, stdout = out_file, stderr = FALSE, wait = FALSE)
  waited <- 0
  while (!file.exists(pid_file) && waited < 60) {
    Sys.sleep(0.1)
    waited <- waited + 0.1
  }
  expect_true(file.exists(pid_file))
  Sys.sleep(1)
  pid <- as.integer(readLines(pid_file))
  tools::pskill(pid, tools::SIGINT)
  waited <- 0
  while ((!file.exists(out_file) || !length(readLines(out_file))) && waited < 60) {
    Sys.sleep(0.1)
    waited <- waited + 0.1
  }
  if (waited >= 60) tools::pskill(pid, tools::SIGKILL)
  expect_identical(readLines(out_file), 'interrupted {"a":1} ')
})
