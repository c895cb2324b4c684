# Ctrl-C during a long repair: the call ends with R's own interrupt from
# inside, not after it has run to the end, and the session goes on. Each road
# runs in a child R process that a second one sends SIGINT; how fast the
# interrupt lands is measured in bench/interrupt.R, not here.

# The child: times one whole call (on an input grown until that takes a
# second), then has a forked process send it SIGINT early in the same call,
# and prints how the call ended, whether it ended well before the rest of a
# whole call would have run, and whether R still works.
interrupt_child_script <- '
road <- commandArgs(TRUE)[[1]]
library(mendora)
record <- "{name: \'item\', vals: [1, 2.5, 3,], ok: True, note: \'some text\'},\\n"
schema <- list(type = "array", items = list(type = "object", fields = list(
  name = list(type = "string"), vals = list(type = "array", items = list(type = "number")))))
path <- tempfile(fileext = ".json")
call_for <- function(damaged) {
  switch(road,
    text = function() repair_json_str(damaged),
    objects = function() repair_json_str(damaged, return_objects = TRUE),
    valid_objects = { valid <- repair_json_str(damaged); function() repair_json_str(valid, return_objects = TRUE) },
    file = { writeLines(damaged, path); function() repair_json_file(path) },
    raw = { bytes <- charToRaw(damaged); function() repair_json_raw(bytes, return_objects = TRUE) },
    schema_text = function() repair_json_str(damaged, schema = schema),
    schema_objects = function() repair_json_str(damaged, schema = schema, return_objects = TRUE)
  )
}
elapsed <- function(since) as.numeric(difftime(Sys.time(), since, units = "secs"))
records <- 1e5
repeat {
  call <- call_for(paste0("Here it is: [", strrep(record, records), "]"))
  # The first call pays for fresh memory; the quicker of two is the measure.
  whole <- Inf
  for (i in 1:2) {
    started <- Sys.time()
    call()
    whole <- min(whole, elapsed(started))
  }
  if (whole >= 1 || records >= 3.2e6) break
  records <- records * 2
}
invisible(gc())
parent <- Sys.getpid()
sent_file <- tempfile()
# Under load the forked sender may be slow to start, and a burst of load
# may stall the call: a signal sent too late into the call, or a call slowed
# down after it, tells nothing, and the call is tried again.
for (attempt in 1:4) {
  unlink(sent_file)
  invisible(parallel::mcparallel({
    Sys.sleep(whole / 10)
    writeLines(format(as.numeric(Sys.time()), digits = 17), sent_file)
    tools::pskill(parent, tools::SIGINT)
  }, detached = TRUE))
  started <- Sys.time()
  outcome <- tryCatch({
    call()
    "finished"
  }, interrupt = function(condition) paste(class(condition), collapse = " "))
  landed <- as.numeric(Sys.time())
  Sys.sleep(0.2)
  sent <- as.numeric(readLines(sent_file))
  cut_short <- landed - sent < 0.6 * whole
  if (sent - as.numeric(started) < 0.25 * whole && cut_short) break
}
cat("outcome:", outcome, "\\n")
cat("cut short:", cut_short, "\\n")
invisible(gc())
cat("after:", repair_json_str("{a: [1, 2,], b: \'x\'}"), "\\n")
'

run_interrupt_child <- function(road) {
  script <- tempfile(fileext = ".R")
  on.exit(unlink(script))
  writeLines(interrupt_child_script, script)
  libs <- paste(.libPaths(), collapse = .Platform$path.sep)
  suppressWarnings(system2(
    file.path(R.home("bin"), "Rscript"), c("--vanilla", shQuote(script), road),
    stdout = TRUE, stderr = TRUE, env = paste0("R_LIBS=", shQuote(libs)), timeout = 300
  ))
}

test_that("an interrupt during a long repair ends the call from inside and leaves R usable", {
  skip_on_cran()
  skip_on_os("windows")
  skip_if(nzchar(Sys.getenv("MENDORA_UNDER_VALGRIND")), "too slow under valgrind")
  roads <- c("text", "objects", "valid_objects", "file", "raw", "schema_text", "schema_objects")
  for (road in roads) {
    lines <- run_interrupt_child(road)
    shown <- paste(lines, collapse = "\n")
    expect(
      identical(grep("^(outcome|cut short|after):", lines, value = TRUE),
                c("outcome: interrupt condition ", "cut short: TRUE ", "after: {\"a\":[1,2],\"b\":\"x\"} ")),
      sprintf("road %s:\n%s", road, shown)
    )
  }
})

test_that("a time limit reached during a long repair ends it with R's error and R goes on", {
  skip_on_cran()
  skip_if(nzchar(Sys.getenv("MENDORA_UNDER_VALGRIND")), "too slow under valgrind")
  record <- "{name: 'item', vals: [1, 2.5, 3,], ok: True},\n"
  damaged <- paste0("[", strrep(record, 4e5), "]")
  expected <- repair_json_str(damaged)
  outcome <- local({
    on.exit(setTimeLimit(elapsed = Inf))
    setTimeLimit(elapsed = 0.05, transient = TRUE)
    tryCatch(repair_json_str(damaged, return_objects = TRUE), error = function(e) conditionMessage(e))
  })
  expect_identical(outcome, "reached elapsed time limit")
  expect_identical(repair_json_str(damaged), expected)
})
