# Time for a data frame whose date column holds many texts no format reads:
# every failure of the column should be found in one search of the formats,
# so the time grows with the number of bad dates, not with its square.
#
# Run from the repository root, with the package installed:
#   Rscript bench/date_failures.R [bad]
# MENDORA_LIB may name the library the package was installed into. bad is
# the smaller count of unreadable dates (8000 by default); the script also
# times ten times as many, and the same counts of good dates. Each line shows
# the median elapsed and CPU seconds of five runs, and the last line the
# ratio of the two bad-date times (at most 11 for linear growth).

lib <- Sys.getenv("MENDORA_LIB")
if (nzchar(lib)) .libPaths(c(lib, .libPaths()))
suppressPackageStartupMessages(library(mendora))

args <- commandArgs(trailingOnly = TRUE)
bad <- if (length(args)) as.integer(args[[1]]) else 8000L
stopifnot(!is.na(bad), bad >= 1)

record <- schema("object", fields = list(day = schema("date"), n = schema("integer")))
replies <- function(count, readable) {
  days <- if (readable) format(as.Date("2000-01-01") + seq_len(count) %% 9000) else paste("day", seq_len(count))
  sprintf('{"day": "%s", "n": %d}', days, seq_len(count))
}

# Median elapsed and CPU seconds of five runs.
timed <- function(x) {
  runs <- vapply(1:5, function(k) {
    gc(FALSE)
    t <- system.time(suppressWarnings(repair_json(x, record, as = "data.frame", on_error = "na")))
    c(t[["elapsed"]], t[["user.self"]] + t[["sys.self"]])
  }, numeric(2))
  apply(runs, 1, stats::median)
}

rows <- list()
for (count in c(bad, 10L * bad)) {
  for (readable in c(FALSE, TRUE)) {
    label <- sprintf("%7d %s dates", count, if (readable) "good" else "bad ")
    t <- timed(replies(count, readable))
    rows[[label]] <- t
    cat(sprintf("%s  %7.3f s elapsed  %7.3f s CPU\n", label, t[[1]], t[[2]]))
  }
}
ratio <- rows[[sprintf("%7d bad  dates", 10L * bad)]][[2]] / rows[[sprintf("%7d bad  dates", bad)]][[2]]
cat(sprintf("10x the bad dates: %.1fx the CPU time\n", ratio))
