# Time to convert long arrays of dates and date-times to R objects under a
# schema, and whether that time grows linearly with the length.
#
# Run from the repository root, with the package installed:
#   Rscript bench/dates.R [n]
# MENDORA_LIB may name the library the package was installed into. n is the
# array length (100000 by default); the script also times n/4 and n/2 to show
# the growth. Also times the same arrays with a user-defined `structure` in
# the global environment, which makes every value read and made by its own R
# evaluations.

lib <- Sys.getenv("MENDORA_LIB")
if (nzchar(lib)) .libPaths(c(lib, .libPaths()))
suppressPackageStartupMessages(library(mendora))

args <- commandArgs(trailingOnly = TRUE)
n <- if (length(args)) as.integer(args[[1]]) else 100000L
stopifnot(!is.na(n), n >= 4)

day_texts <- function(count) format(as.Date("2000-01-01") + seq_len(count) %% 9000)
time_texts <- function(count) {
  format(as.POSIXct("2000-01-01", tz = "UTC") + seq_len(count) * 3607, "%Y-%m-%dT%H:%M:%S", tz = "UTC")
}
json_array <- function(texts) paste0("[", paste0('"', texts, '"', collapse = ","), "]")

date_schema <- list(type = "array", items = list(type = "date"))
time_schema <- list(type = "array", items = list(type = "timestamp", tz = "Europe/Paris"))

seconds <- function(json, schema) {
  system.time(repair_json_str(json, schema = schema, return_objects = TRUE))[["elapsed"]]
}

report <- function(label) {
  for (count in c(n %/% 4L, n %/% 2L, n)) {
    dates <- json_array(day_texts(count))
    times <- json_array(time_texts(count))
    cat(sprintf("%-26s %7d dates: %7.3f s   %7d date-times: %7.3f s\n",
                label, count, seconds(dates, date_schema), count, seconds(times, time_schema)))
  }
}

report("R's own functions:")
# Any function of the global environment that the fixed expressions reach
# by name is treated as possibly different from R's own.
structure <- function(...) base::structure(...)
report("user-defined structure:")
