# Time and memory of turning a large JSON document into R objects.
#
# Run from the repository root, with the package installed:
#   Rscript bench/json_to_r_large.R [samples]
# MENDORA_LIB may name the library the package was installed into.
# Prints the median time per call for R objects and, for comparison, for the
# JSON text result (the difference is roughly the cost of the R conversion),
# and the peak R heap and process memory of one call.

path <- file.path("..", "shared", "bench", "data", "citm_catalog.json")
if (!file.exists(path)) {
  stop("benchmark data not found: ", path,
       " (run this script from the repository root, with the shared data beside it)",
       call. = FALSE)
}
lib <- Sys.getenv("MENDORA_LIB")
if (nzchar(lib)) .libPaths(c(lib, .libPaths()))
suppressPackageStartupMessages(library(mendora))

args <- commandArgs(trailingOnly = TRUE)
runs <- if (length(args)) as.integer(args[[1]]) else 10L
stopifnot(!is.na(runs), runs >= 1)

text <- readChar(path, file.size(path), useBytes = TRUE)
Encoding(text) <- "UTF-8"

# Each sample times a batch of calls, since one call is near the clock's
# millisecond resolution.
batch <- 10L
median_seconds <- function(f) {
  f()  # warm-up
  one_batch <- function() system.time(for (i in seq_len(batch)) f())[["elapsed"]] / batch
  median(vapply(seq_len(runs), function(i) one_batch(), numeric(1)))
}

# The process's peak resident memory in MiB, where Linux reports it.
peak_rss_mib <- function() {
  status <- "/proc/self/status"
  if (!file.exists(status)) return(NA_real_)
  line <- grep("^VmHWM:", readLines(status), value = TRUE)
  as.numeric(gsub("[^0-9]", "", line)) / 1024
}

as_objects <- function() repair_json_str(text, return_objects = TRUE)
as_text <- function() repair_json_str(text)

# Memory first, so that the process peak is not that of an earlier call.
heap_before_mib <- sum(gc(reset = TRUE)[, 2])  # the "used" column, in Mb
rss_before <- peak_rss_mib()
result <- as_objects()
heap <- gc()
rss_after <- peak_rss_mib()
max_used_mib <- sum(heap[, ncol(heap)])  # the "max used" column, in Mb

objects_time <- median_seconds(as_objects)
text_time <- median_seconds(as_text)

cat(sprintf("document: %s (%.1f MiB)\n", path, file.size(path) / 2^20))
cat(sprintf("samples: %d of %d calls each\n", runs, batch))
cat(sprintf("median per call, return_objects = TRUE:  %.2f ms\n", 1000 * objects_time))
cat(sprintf("median per call, return_objects = FALSE: %.2f ms\n", 1000 * text_time))
cat(sprintf("result object size: %.1f MiB\n", as.numeric(object.size(result)) / 2^20))
cat(sprintf("R heap (gc): %.1f MiB in use before, %.1f MiB max used during one call\n",
            heap_before_mib, max_used_mib))
cat(sprintf("process peak RSS: %.1f MiB before, %.1f MiB after one call\n", rss_before, rss_after))
