# Valid JSON to R objects: mendora against yyjsonr and RcppSimdJson, with the
# options bench/bench.R gives them, on the large inputs and per call over the
# valid texts of small.jsonl.
#
#   Rscript bench/to_r.R [--data DIR] [--lib LIB] [--rounds N] [--min_time SECONDS]
#
# The cases are timed in alternating rounds (every case once per round, the
# order turned each round) and each figure is the median of its round medians,
# so a slow spell on a shared machine weighs on every case alike. The target:
# mendora at least 1.25x the speed of the faster peer on every input.

options(warn = 1)
bench_dir <- dirname(normalizePath(sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE)[1])))
source(file.path(bench_dir, "args.R"))
opt <- parse_args(commandArgs(trailingOnly = TRUE))
if (!is.null(opt$lib)) .libPaths(c(opt$lib, .libPaths()))
data_dir <- if (is.null(opt$data)) file.path(bench_dir, "..", "..", "shared", "bench", "data") else opt$data
rounds <- if (is.null(opt$rounds)) 7L else as.integer(opt$rounds)
min_time <- if (is.null(opt$min_time)) 0.3 else as.numeric(opt$min_time)
target <- 1.25

suppressPackageStartupMessages(library(mendora))
peers <- c("yyjsonr", "RcppSimdJson")
missing <- peers[!vapply(peers, requireNamespace, logical(1), quietly = TRUE)]
if (length(missing)) stop("not installed: ", paste(missing, collapse = ", "), call. = FALSE)
if (!dir.exists(data_dir)) stop("benchmark data not found: ", data_dir, call. = FALSE)

yy_read_opts <- yyjsonr::opts_read_json(obj_of_arrs_to_df = FALSE, arr_of_objs_to_df = FALSE,
                                        arr_of_arrs_to_matrix = FALSE, int64 = "double")
read_text <- function(path) {
  text <- readChar(path, file.size(path), useBytes = TRUE)
  Encoding(text) <- "UTF-8"
  text
}

# The three readers over a vector of texts, one call per text.
cases_for <- function(texts) {
  list(
    mendora = function() for (t in texts) repair_json_str(t, return_objects = TRUE),
    yyjsonr = function() for (t in texts) yyjsonr::read_json_str(t, opts = yy_read_opts),
    RcppSimdJson = function() for (t in texts) RcppSimdJson::fparse(t, max_simplify_lvl = "vector",
                                                                     type_policy = "numbers")
  )
}

median_seconds <- function(cases) {
  per_round <- matrix(NA_real_, length(cases), rounds, dimnames = list(names(cases), NULL))
  for (r in seq_len(rounds)) {
    order <- if (r %% 2 == 1) seq_along(cases) else rev(seq_along(cases))
    for (k in order) {
      mark <- bench::mark(cases[[k]](), check = FALSE, filter_gc = FALSE, min_time = min_time / rounds,
                          min_iterations = 3, memory = FALSE)
      per_round[k, r] <- as.numeric(mark$median)
    }
  }
  apply(per_round, 1, stats::median)
}

inputs <- list()
for (name in c("twitter.json", "citm_catalog.json", "canada.json", "large_valid.json")) {
  path <- file.path(data_dir, name)
  if (file.exists(path)) inputs[[name]] <- list(texts = read_text(path), calls = 1L, unit = "ms", scale = 1e3)
}
small_path <- file.path(data_dir, "small.jsonl")
if (file.exists(small_path)) {
  small <- vapply(readLines(small_path, encoding = "UTF-8"), jsonlite::fromJSON, character(1), USE.NAMES = FALSE)
  small <- small[vapply(small, jsonlite::validate, logical(1))]
  inputs[[sprintf("small.jsonl (%d valid, per call)", length(small))]] <-
    list(texts = small, calls = length(small), unit = "us", scale = 1e6)
}

cat(sprintf("%-34s %10s %10s %13s %8s  %s\n", "input", "mendora", "yyjsonr", "RcppSimdJson", "ratio",
            sprintf("target %.2fx", target)))
for (name in names(inputs)) {
  input <- inputs[[name]]
  per_call <- median_seconds(cases_for(input$texts)) / input$calls * input$scale
  ratio <- min(per_call[["yyjsonr"]], per_call[["RcppSimdJson"]]) / per_call[["mendora"]]
  cat(sprintf("%-34s %7.2f %s %7.2f %s %10.2f %s %7.2fx  %s\n", name,
              per_call[["mendora"]], input$unit, per_call[["yyjsonr"]], input$unit,
              per_call[["RcppSimdJson"]], input$unit, ratio, if (ratio >= target) "met" else "NOT met"))
}
