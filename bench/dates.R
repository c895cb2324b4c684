# Time to convert long arrays of dates and date-times to R objects under a
# schema, and whether that time grows linearly with the length.
#
# Run from the repository root, with the package installed:
#   Rscript bench/dates.R [n]
# MENDORA_LIB may name the library the package was installed into. n is the
# array length (100000 by default); the script also times n/4 and n/2 to show
# the growth; each line shows elapsed and CPU seconds. Rows:
#   plain            every text read by its first format
#   offsets          date-times with a fraction and a UTC offset, read in a zone
#   one long text    one text of 1,500 bytes, which R refuses, in the middle
#                    (the conversion then fails at that text; timed to the error)
#   refused pattern  a first format R refuses for every text, then the good one
#   masked           the plain arrays with user functions named like the ones
#                    the readings call in the global environment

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
offset_texts <- function(count) paste0(time_texts(count), ".250", base::c("Z", "+01:00", "-0530"))
with_long_text <- function(texts) replace(texts, length(texts) %/% 2L, strrep("2", 1500))
json_array <- function(texts) paste0("[", paste0('"', texts, '"', collapse = ","), "]")

array_of <- function(items) list(type = "array", items = items)
date_schema <- array_of(list(type = "date"))
time_schema <- array_of(list(type = "timestamp", tz = "Europe/Paris"))
refused <- strrep("%Y", 600)
refused_date_schema <- array_of(list(type = "date", format = base::c(refused, "iso8601")))
refused_time_schema <- array_of(list(type = "timestamp", tz = "Europe/Paris", format = base::c(refused, "iso8601")))

# Elapsed and CPU seconds: on a shared machine the CPU time of this process
# shows the growth when the elapsed time is mostly waiting.
seconds <- function(json, schema) {
  gc(FALSE)
  t <- system.time(try(repair_json_str(json, schema = schema, return_objects = TRUE), silent = TRUE))
  sprintf("%6.3f s (cpu %6.3f)", t[["elapsed"]], t[["user.self"]] + t[["sys.self"]])
}

row <- function(label, dates, date_schema, times, time_schema) {
  cat(sprintf("%-16s %7d dates: %s   date-times: %s\n", label, length(dates),
              seconds(json_array(dates), date_schema), seconds(json_array(times), time_schema)))
}

report <- function(masked = FALSE) {
  for (count in base::c(n %/% 4L, n %/% 2L, n)) {
    days <- day_texts(count)
    times <- time_texts(count)
    if (masked) {
      row("masked", days, date_schema, times, time_schema)
      next
    }
    row("plain", days, date_schema, times, time_schema)
    row("offsets", days, date_schema, offset_texts(count), time_schema)
    row("one long text", with_long_text(days), date_schema, with_long_text(times), time_schema)
    row("refused pattern", days, refused_date_schema, times, refused_time_schema)
  }
}

report()
# Functions of the global environment named like those the readings call.
structure <- function(...) 1
c <- function(...) 1
as.numeric <- function(...) 1
report(masked = TRUE)
