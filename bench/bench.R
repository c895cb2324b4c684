# mendora against the R JSON readers and node's jsonrepair: the R half of the
# benchmark, run by bench/run.sh, which also builds the package, the core
# micro-benchmark and the node side and hands their output here.
#
#   Rscript bench/bench.R --data DIR --lib LIB --out DIR [--core TSV]
#                         [--node TSV] [--quick]
#
# Writes RESULTS.md and throughput.png into --out. Every timing is a median
# from bench::mark (GC time included, as a user pays it); a ratio is taken
# between figures of this one run.

options(warn = 1)

# --- arguments ---------------------------------------------------------------

# The script's own folder, where its helpers live.
bench_dir <- dirname(normalizePath(sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE)[1])))
source(file.path(bench_dir, "args.R"))
opt <- parse_args(commandArgs(trailingOnly = TRUE))
stopifnot(!is.null(opt$data), !is.null(opt$out))
if (!is.null(opt$lib)) .libPaths(c(opt$lib, .libPaths()))
suppressPackageStartupMessages({
  library(mendora)
  library(bench)
})

have <- function(pkg) requireNamespace(pkg, quietly = TRUE)
peers <- c(jsonlite = have("jsonlite"), yyjsonr = have("yyjsonr"), RcppSimdJson = have("RcppSimdJson"))
for (p in names(peers)[!peers]) message("not installed, its figures are left out: ", p)

min_time <- if (opt$quick) 0.15 else 1
measure_rounds <- if (opt$quick) 1 else 5
data_path <- function(name) file.path(opt$data, name)
read_text <- function(path) {
  text <- readChar(path, file.size(path), useBytes = TRUE)
  Encoding(text) <- "UTF-8"
  text
}
mb <- function(bytes) bytes / 1e6

results <- data.frame()
add_result <- function(comparison, input, system, options, bytes, calls, seconds, mem_alloc = NA_real_,
                       shape = NA_character_) {
  results <<- rbind(results, data.frame(
    comparison = comparison, input = input, system = system, options = options,
    bytes = bytes, calls = calls, seconds = seconds, mem_alloc = mem_alloc, shape = shape,
    stringsAsFactors = FALSE
  ))
}

# Times each named expression of `cases` (functions of no argument) with
# bench::mark and records median and R memory allocated per iteration.
# The machine may be shared, and its speed drifts over seconds: the cases are
# therefore timed in several short rounds, one after the other within each
# round, and each case's figure is the median of its round medians, so that
# a slow spell weighs on every case alike and a ratio between them holds.
measure <- function(comparison, input, bytes, calls, cases, iterations = NULL, shape = NA_character_) {
  exprs <- lapply(cases, function(case) bquote(.(case$run)()))
  rounds <- if (is.null(iterations)) measure_rounds else 1
  args <- c(exprs, list(check = FALSE, filter_gc = FALSE, min_time = min_time / rounds,
                        min_iterations = 3, memory = TRUE))
  if (!is.null(iterations)) {
    args$min_iterations <- iterations
    args$max_iterations <- iterations
  }
  round_medians <- matrix(NA_real_, length(cases), rounds)
  for (r in seq_len(rounds)) {
    marks <- do.call(bench::mark, args)
    round_medians[, r] <- as.numeric(marks$median)
    if (r == 1) mem_alloc <- as.numeric(marks$mem_alloc)
    args$memory <- FALSE  # what a call allocates does not change between rounds
  }
  medians <- apply(round_medians, 1, stats::median)
  for (k in seq_along(cases)) {
    add_result(comparison, input, names(cases)[[k]], cases[[k]]$options, bytes, calls,
               medians[[k]], mem_alloc[[k]], shape)
  }
  message(sprintf("  %-28s %s", input, paste(sprintf("%s %.1f ms", names(cases), 1000 * medians),
                                              collapse = ", ")))
  invisible(medians)
}
case <- function(run, options = "") list(run = run, options = options)

# --- inputs ------------------------------------------------------------------

documents <- c("twitter.json", "citm_catalog.json", "canada.json", "large_valid.json")
documents <- documents[file.exists(data_path(documents))]
texts <- setNames(lapply(data_path(documents), read_text), documents)

small_path <- data_path("small.jsonl")
small <- if (file.exists(small_path)) {
  vapply(readLines(small_path, encoding = "UTF-8"), jsonlite::fromJSON, character(1), USE.NAMES = FALSE)
} else character(0)
small_valid <- small[vapply(small, jsonlite::validate, logical(1))]
small_bytes <- function(x) sum(nchar(x, type = "bytes"))

malformed_path <- data_path("large_malformed.json")
malformed <- if (file.exists(malformed_path)) read_text(malformed_path) else NULL

# --- 1. valid JSON to R objects ----------------------------------------------

options_jsonlite_from <- "simplifyDataFrame = FALSE, simplifyMatrix = FALSE"
options_yyjsonr <- "no data frames or matrices, int64 = \"double\""
options_simdjson <- "max_simplify_lvl = \"vector\", type_policy = \"numbers\""
yy_read_opts <- if (peers[["yyjsonr"]]) {
  yyjsonr::opts_read_json(obj_of_arrs_to_df = FALSE, arr_of_objs_to_df = FALSE,
                          arr_of_arrs_to_matrix = FALSE, int64 = "double")
}
yy_write_opts <- if (peers[["yyjsonr"]]) yyjsonr::opts_write_json(auto_unbox = TRUE)

object_cases <- function(text) {
  cases <- list(mendora = case(function() repair_json_str(text, return_objects = TRUE), "return_objects = TRUE"))
  if (peers[["jsonlite"]]) {
    cases[["jsonlite::fromJSON"]] <- case(function() jsonlite::fromJSON(text, simplifyDataFrame = FALSE,
                                                                         simplifyMatrix = FALSE),
                                          options_jsonlite_from)
    cases[["jsonlite::parse_json"]] <- case(function() jsonlite::parse_json(text), "defaults (no simplification)")
  }
  if (peers[["yyjsonr"]]) {
    cases[["yyjsonr::read_json_str"]] <- case(function() yyjsonr::read_json_str(text, opts = yy_read_opts),
                                              options_yyjsonr)
  }
  if (peers[["RcppSimdJson"]]) {
    cases[["RcppSimdJson::fparse"]] <- case(function() RcppSimdJson::fparse(text, max_simplify_lvl = "vector",
                                                                           type_policy = "numbers"),
                                            options_simdjson)
  }
  cases
}

message("1. valid JSON to R objects")
for (name in documents) {
  text <- texts[[name]]
  measure("valid to R objects", name, nchar(text, type = "bytes"), 1, object_cases(text))
}
if (length(small_valid)) {
  # One iteration is one pass over the 450 valid texts, one call each.
  cases <- list(mendora = case(function() for (t in small_valid) repair_json_str(t, return_objects = TRUE),
                               "return_objects = TRUE"))
  if (peers[["jsonlite"]]) {
    cases[["jsonlite::fromJSON"]] <- case(function() for (t in small_valid)
      jsonlite::fromJSON(t, simplifyDataFrame = FALSE, simplifyMatrix = FALSE), options_jsonlite_from)
    cases[["jsonlite::parse_json"]] <- case(function() for (t in small_valid) jsonlite::parse_json(t),
                                            "defaults (no simplification)")
  }
  if (peers[["yyjsonr"]]) {
    cases[["yyjsonr::read_json_str"]] <- case(function() for (t in small_valid)
      yyjsonr::read_json_str(t, opts = yy_read_opts), options_yyjsonr)
  }
  if (peers[["RcppSimdJson"]]) {
    cases[["RcppSimdJson::fparse"]] <- case(function() for (t in small_valid)
      RcppSimdJson::fparse(t, max_simplify_lvl = "vector", type_policy = "numbers"), options_simdjson)
  }
  measure("valid to R objects", "small.jsonl (450 valid, per call)", small_bytes(small_valid),
          length(small_valid), cases)
}

# --- 2. valid JSON to compact text -------------------------------------------

message("2. valid JSON to compact text")
for (name in documents) {
  text <- texts[[name]]
  cases <- list(mendora = case(function() repair_json_str(text), "return_objects = FALSE"))
  if (peers[["jsonlite"]]) cases[["jsonlite::minify"]] <- case(function() jsonlite::minify(text), "")
  if (peers[["yyjsonr"]]) {
    cases[["yyjsonr read + write"]] <- case(function()
      yyjsonr::write_json_str(yyjsonr::read_json_str(text, opts = yy_read_opts), opts = yy_write_opts),
      "read as above, auto_unbox = TRUE")
  }
  measure("valid to compact text", name, nchar(text, type = "bytes"), 1, cases)
}

# --- 3. damaged JSON -----------------------------------------------------------

message("3. damaged JSON")
if (!is.null(malformed)) {
  measure("damaged", "large_malformed.json", nchar(malformed, type = "bytes"), 1, list(
    "mendora (text)" = case(function() repair_json_str(malformed), "return_objects = FALSE"),
    "mendora (objects)" = case(function() repair_json_str(malformed, return_objects = TRUE),
                               "return_objects = TRUE")
  ))
}
# jsonrepair is timed on leading parts of large_malformed.json only (its time
# grows with the square of the size); mendora on the same parts, cut the same
# way: the first 1/d of the bytes, back to the last line end.
if (!is.null(malformed)) {
  raw_malformed <- readBin(malformed_path, "raw", file.size(malformed_path))
  for (denominator in if (opt$quick) 32 else c(32, 16, 8)) {
    line_ends <- which(raw_malformed[seq_len(floor(length(raw_malformed) / denominator))] == as.raw(10))
    part <- rawToChar(raw_malformed[seq_len(max(line_ends))])
    Encoding(part) <- "UTF-8"
    measure("damaged", sprintf("large_malformed.json, first 1/%d", denominator), nchar(part, type = "bytes"), 1,
            list("mendora (text)" = case(function() repair_json_str(part), "return_objects = FALSE"),
                 "mendora (objects)" = case(function() repair_json_str(part, return_objects = TRUE),
                                            "return_objects = TRUE")))
  }
}
if (length(small)) {
  # A few texts fail to repair (an R error each); a user would catch those, so
  # every call goes through tryCatch, which costs some microseconds a call.
  # The same pass without tryCatch over the texts that do repair shows that
  # overhead.
  # The handler is made once and the call is written out in the loop, as a
  # user's loop would be: a helper closure around it would add an R call.
  ignore_error <- function(e) NULL
  measure("damaged", "small.jsonl", small_bytes(small), length(small), list(
    "mendora (text)" = case(function() for (t in small) tryCatch(repair_json_str(t), error = ignore_error),
                            "return_objects = FALSE, one R call each, in tryCatch"),
    "mendora (objects)" = case(function() {
      for (t in small) tryCatch(repair_json_str(t, return_objects = TRUE), error = ignore_error)
    }, "return_objects = TRUE, one R call each, in tryCatch")
  ))
  repairs <- function(t) !is.null(tryCatch(repair_json_str(t), error = ignore_error))
  repairable <- small[vapply(small, repairs, logical(1))]
  measure("damaged", sprintf("small.jsonl (the %d mendora repairs, no tryCatch)", length(repairable)),
          small_bytes(repairable), length(repairable), list(
    "mendora (text)" = case(function() for (t in repairable) repair_json_str(t), "return_objects = FALSE"),
    "mendora (objects)" = case(function() for (t in repairable) repair_json_str(t, return_objects = TRUE),
                               "return_objects = TRUE")
  ))
}
if (!is.null(opt$node) && file.exists(opt$node) && file.size(opt$node) > 0) {
  node <- read.delim(opt$node, stringsAsFactors = FALSE)
  for (i in seq_len(nrow(node))) {
    add_result("damaged", node$input[[i]], node$system[[i]], "node, median of runs after warm-up",
               node$bytes[[i]], node$calls[[i]], node$seconds[[i]])
  }
} else {
  message("  no node figures (jsonrepair not installed or node missing)")
}

# --- 4. scaling ------------------------------------------------------------------

message("4. scaling")
sizes <- if (opt$quick) 10^(3:6) else 10^(3:8)
size_label <- function(n) {
  if (n >= 1e6) sprintf("%g MB", n / 1e6) else sprintf("%g KB", n / 1e3)
}

# Damaged text of about n bytes: the damaged records of large_malformed.json
# (the lines inside its array) repeated inside prose and a fence, cut after
# the last whole record that fits; the array is left unclosed, as in a
# truncated reply.
malformed_lines <- if (!is.null(malformed)) {
  lines <- strsplit(malformed, "\n", fixed = TRUE)[[1]]
  open <- grep("^```json", lines)[1]
  close <- tail(grep("^```", lines), 1)
  lines[(open + 2):(close - 2)]
}
make_damaged <- function(n) {
  lengths <- nchar(malformed_lines, type = "bytes") + 1
  reps <- ceiling(n / sum(lengths))
  all <- rep(malformed_lines, reps)
  fits <- cumsum(rep(lengths, reps)) <= n
  record_ends <- which(fits & startsWith(all, "  }"))
  keep <- if (length(record_ends)) max(record_ends) else which(startsWith(all, "  }"))[1]
  paste0("Here is the data:\n```json\n[\n", paste(all[seq_len(keep)], collapse = "\n"), "\n```\nDone.")
}
# Valid text of about n bytes: the compact repair of damaged text about 1.65
# times longer (the same records, written as valid JSON).
make_valid <- function(n) repair_json_str(make_damaged(round(n * 1.65)))

# The pathological shapes, each of about n bytes.
pathological <- list(
  "blank run in a bare word" = function(n) paste0("[a", strrep(" ", n), "b]"),
  "unterminated string" = function(n) paste0("[\"", strrep("x", n)),
  "unterminated comment" = function(n) paste0("[1 /*", strrep("x", n)),
  "number fall-backs" = function(n) paste0("[", paste(rep("12abc", max(1, n %/% 6)), collapse = ","), "]"),
  "nesting at the limit" = function(n) {
    unit <- paste0(strrep("[", 126), "1", strrep("]", 126))
    paste0("[", paste(rep(unit, max(1, n %/% 254)), collapse = " "), "]")
  }
)
pathological_sizes <- if (opt$quick) 10^(3:6) else 10^(3:7)

scale_case <- function(shape, text, kind) {
  bytes <- nchar(text, type = "bytes")
  iterations <- if (bytes >= 5e7) 3 else NULL
  measure("scaling", paste0(shape, ", ", size_label(bytes)), bytes, 1,
          list(mendora = case(function() repair_json_str(text), kind)), iterations = iterations, shape = shape)
}

if (!is.null(malformed_lines)) {
  for (n in sizes) scale_case("valid", make_valid(n), "valid, text out")
}
if (!is.null(malformed_lines)) {
  for (n in sizes) scale_case("damaged", make_damaged(n), "damaged, text out")
}
for (shape in names(pathological)) {
  for (n in pathological_sizes) scale_case(shape, pathological[[shape]](n), "text out")
}

# --- 5. peak memory ----------------------------------------------------------------

# Each measurement runs in a fresh R process: the peak resident size is reset
# (Linux clear_refs) after the input is in memory, one call is made, and the
# peak's rise above the resident size before the call, less the R memory the
# returned object holds (the rise of R's heap in use, from gc()), is the
# memory the call needed beyond its result.
message("5. peak memory")
memory_probe <- function(maker, call_text) {
  script <- tempfile(fileext = ".R")
  input <- tempfile(fileext = ".txt")
  writeBin(charToRaw(maker()), input)
  writeLines(c(
    if (!is.null(opt$lib)) sprintf(".libPaths(c(%s, .libPaths()))", deparse(opt$lib)),
    "suppressPackageStartupMessages(library(mendora))",
    sprintf("text <- readChar(%s, file.size(%s), useBytes = TRUE); Encoding(text) <- 'UTF-8'",
            deparse(input), deparse(input)),
    "status <- function(field) { l <- grep(paste0('^', field, ':'), readLines('/proc/self/status'), value = TRUE); as.numeric(gsub('[^0-9]', '', l)) * 1024 }",
    "heap_mb <- function() sum(gc()[, 2])",
    "invisible(gc()); heap_before <- heap_mb()",
    "reset <- tryCatch({ cat('5', file = '/proc/self/clear_refs'); TRUE }, error = function(e) FALSE)",
    "before <- status('VmRSS')",
    sprintf("result <- %s", call_text),
    "peak <- status('VmHWM')",
    "held <- (heap_mb() - heap_before) * 2^20",
    "cat(reset, before, peak, held, nchar(text, type = 'bytes'), '\\n')"
  ), script)
  out <- system2(file.path(R.home("bin"), "Rscript"), script, stdout = TRUE, stderr = FALSE)
  unlink(c(script, input))
  v <- strsplit(tail(out, 1), " ")[[1]]
  if (length(v) < 5 || v[[1]] != "TRUE") return(NULL)
  v <- as.numeric(v[-1])
  list(before = v[[1]], peak = v[[2]], object = v[[3]], bytes = v[[4]])
}

memory <- data.frame()
memory_case <- function(path_kind, input, maker, call_text, system = "mendora") {
  m <- memory_probe(maker, call_text)
  if (is.null(m)) {
    message("  peak memory not measurable here (no /proc/self/clear_refs)")
    return(invisible())
  }
  beyond <- max(0, m$peak - m$before - m$object)
  memory <<- rbind(memory, data.frame(path = path_kind, input = input, system = system, call = call_text,
                                      bytes = m$bytes, object = m$object, beyond = beyond,
                                      per_byte = beyond / m$bytes, stringsAsFactors = FALSE))
  message(sprintf("  %-10s %-24s %-24s %.2f bytes per input byte beyond the result", path_kind, input,
                  system, beyond / m$bytes))
}
memory_size <- if (opt$quick) 1e7 else 5e7
if (!is.null(malformed_lines)) {
  valid_maker <- function() make_valid(memory_size)
  memory_case("valid", size_label(memory_size), valid_maker, "repair_json_str(text)")
  memory_case("valid", size_label(memory_size), valid_maker, "repair_json_str(text, return_objects = TRUE)")
  if (peers[["yyjsonr"]]) {
    memory_case("valid", size_label(memory_size), valid_maker,
                "yyjsonr::read_json_str(text, opts = yyjsonr::opts_read_json(obj_of_arrs_to_df = FALSE, arr_of_objs_to_df = FALSE, arr_of_arrs_to_matrix = FALSE, int64 = 'double'))",
                "yyjsonr::read_json_str")
  }
  if (peers[["RcppSimdJson"]]) {
    memory_case("valid", size_label(memory_size), valid_maker,
                "RcppSimdJson::fparse(text, max_simplify_lvl = 'vector', type_policy = 'numbers')",
                "RcppSimdJson::fparse")
  }
}
if (!is.null(malformed_lines)) {
  damaged_maker <- function() make_damaged(memory_size)
  memory_case("repair", size_label(memory_size), damaged_maker, "repair_json_str(text)")
  memory_case("repair", size_label(memory_size), damaged_maker, "repair_json_str(text, return_objects = TRUE)")
}

# --- report ----------------------------------------------------------------------

source(file.path(dirname(sub("^--file=", "", grep("^--file=", commandArgs(), value = TRUE))), "report.R"))
write_report(results, memory, opt, peers)
