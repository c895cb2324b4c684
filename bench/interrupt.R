# Ctrl-C during a long repair: how long a 200 MB repair takes (to compare
# builds: the interrupt checks must cost nothing measurable), and how soon an
# interrupt lands once SIGINT is sent, on each road.
#
# Run from the repository root, with the package installed (Unix only):
#   Rscript bench/interrupt.R [megabytes]
# MENDORA_LIB may name the library the package was installed into. The input
# is a damaged reply of about `megabytes` MB (200 by default) and its repaired,
# valid form. Repair times are the median of three runs, elapsed and CPU
# seconds. For the latency, each road runs in a child R process that a shell
# sends SIGINT 0.5, 1.5 and 3 seconds into the call; the latency is from the
# moment the signal is sent to the moment the call has returned to R with its
# interrupt condition ("finished" if the call ended first).

lib <- Sys.getenv("MENDORA_LIB")
if (nzchar(lib)) .libPaths(c(lib, .libPaths()))
suppressPackageStartupMessages(library(mendora))

args <- commandArgs(trailingOnly = TRUE)
megabytes <- if (length(args)) as.numeric(args[[1]]) else 200
stopifnot(!is.na(megabytes), megabytes > 0)

record <- "{name: 'item', vals: [1, 2.5, 3,], ok: True, note: \"some text here\"},\n"
damaged <- paste0("Here you go:\n[", strrep(record, ceiling(megabytes * 1e6 / nchar(record))), "]")
valid <- repair_json_str(damaged)
inputs <- file.path(tempdir(), c("damaged.rds", "valid.rds"))
saveRDS(damaged, inputs[[1]], compress = FALSE)
saveRDS(valid, inputs[[2]], compress = FALSE)

roads <- list(
  "damaged, text" = function() repair_json_str(damaged),
  "damaged, objects" = function() repair_json_str(damaged, return_objects = TRUE),
  "valid, text" = function() repair_json_str(valid),
  "valid, objects" = function() repair_json_str(valid, return_objects = TRUE)
)

cat(sprintf("Repair of %.0f MB (median of 3)\n", nchar(damaged, type = "bytes") / 1e6))
for (label in names(roads)) {
  times <- vapply(1:3, function(i) {
    invisible(gc())
    t <- system.time(roads[[label]]())
    c(t[["elapsed"]], t[["user.self"]] + t[["sys.self"]])
  }, numeric(2))
  cat(sprintf("  %-18s elapsed %6.2f s   cpu %6.2f s\n", label, stats::median(times[1, ]), stats::median(times[2, ])))
}
rm(damaged, valid)
invisible(gc())

child <- '
args <- commandArgs(TRUE)
lib <- Sys.getenv("MENDORA_LIB")
if (nzchar(lib)) .libPaths(c(lib, .libPaths()))
suppressPackageStartupMessages(library(mendora))
text <- readRDS(args[[1]])
objects <- args[[2]] == "objects"
sent_file <- tempfile()
for (delay in c(0.5, 1.5, 3)) {
  unlink(sent_file)
  system(sprintf("(sleep %s; date +%%s.%%N > %s; kill -INT %d) >/dev/null 2>&1", delay, sent_file, Sys.getpid()),
         wait = FALSE)
  outcome <- tryCatch({
    repair_json_str(text, return_objects = objects)
    "finished"
  }, interrupt = function(condition) "interrupted")
  landed <- as.numeric(Sys.time())
  Sys.sleep(0.3)
  sent <- if (file.exists(sent_file)) as.numeric(readLines(sent_file)) else NA
  cat(sprintf("%s:%.3f ", outcome, landed - sent))
  if (outcome == "finished") Sys.sleep(delay + 1)
}
'
script <- tempfile(fileext = ".R")
writeLines(child, script)
rscript <- file.path(R.home("bin"), "Rscript")
cat("\nLatency from SIGINT to the interrupt in R, in seconds, signal sent 0.5 / 1.5 / 3 s into the call\n")
for (input in c("damaged", "valid")) {
  for (form in c("text", "objects")) {
    out <- system2(rscript, c("--vanilla", shQuote(script), shQuote(inputs[[match(input, c("damaged", "valid"))]]), form),
                   stdout = TRUE, env = if (nzchar(lib)) paste0("MENDORA_LIB=", shQuote(lib)))
    cat(sprintf("  %-18s %s\n", paste0(input, ", ", form), paste(out, collapse = " ")))
  }
}
unlink(c(script, inputs))
