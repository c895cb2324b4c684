# Batches: repair_json() against one repair_json_str() call per reply in
# tryCatch, against node's jsonrepair + JSON.parse per reply, and against
# jsonlite's records-to-data-frame route; thread scaling; peak memory; dates
# read a column at a time. Run by bench/run.sh, or alone:
#
#   Rscript bench/batch.R --data DIR [--lib LIB] [--node TSV] [--core TSV]
#                         [--md FILE] [--results RESULTS.md] [--quick]
#
# --node    the node side's output (bench/node/bench_jsonrepair.mjs), for the
#           jsonrepair figures on small.jsonl
# --core    the core micro-benchmark's output (bench/core), for the engine's
#           own repair and write of small.jsonl in the thorough mode, the
#           default of repair_json()
# --md      where to write the "Batches" section (markdown)
# --results a RESULTS.md whose "Batches" section is replaced (or added) in
#           place, for a run of this script alone
#
# Times are medians of alternating rounds (every case once per round), so a
# slow spell of a shared machine weighs on every case alike.

options(warn = 1)

# The script's own folder, where its helpers live.
bench_dir <- dirname(normalizePath(sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE)[1])))
source(file.path(bench_dir, "args.R"))
opt <- parse_args(commandArgs(trailingOnly = TRUE))
stopifnot(!is.null(opt$data))
if (!is.null(opt$lib)) .libPaths(c(opt$lib, .libPaths()))
suppressPackageStartupMessages(library(mendora))
have_jsonlite <- requireNamespace("jsonlite", quietly = TRUE)
rounds <- if (opt$quick) 3 else 7
big_count <- if (opt$quick) 20000L else 100000L

# --- timing ---------------------------------------------------------------------

# cases: named list of functions of no argument. Returns median seconds per
# case; each sample runs a case `reps` times (a batch of 2,000 small replies
# takes tens of milliseconds, near the timer's step). clock = "cpu" counts
# the process's CPU time instead of the elapsed time: what the core
# micro-benchmark counts, and less swayed by other work on a shared machine,
# for cases that run on one thread.
time_cases <- function(cases, rounds, warm_up = TRUE, reps = 1L, clock = c("elapsed", "cpu")) {
  clock <- match.arg(clock)
  times <- matrix(NA_real_, length(cases), rounds, dimnames = list(names(cases), NULL))
  if (warm_up) for (case in cases) case()
  for (r in seq_len(rounds)) {
    for (name in names(cases)) {
      gc(FALSE)
      spent <- system.time(for (k in seq_len(reps)) cases[[name]]())
      times[name, r] <- if (clock == "cpu") spent[["user.self"]] + spent[["sys.self"]] else spent[["elapsed"]]
      times[name, r] <- times[name, r] / reps
    }
  }
  apply(times, 1, stats::median)
}

ignore_error <- function(e) NULL
rows <- data.frame()
add_row <- function(task, input, system, replies, seconds, note = "") {
  rows <<- rbind(rows, data.frame(task = task, input = input, system = system, replies = replies,
                                  seconds = seconds, note = note, stringsAsFactors = FALSE))
}
targets <- character(0)
target <- function(text, met) {
  targets <<- c(targets, sprintf("- %s: %s", text, if (isTRUE(met)) "met" else "NOT met"))
}
us <- function(seconds, n) 1e6 * seconds / n

# --- inputs ---------------------------------------------------------------------

small_path <- file.path(opt$data, "small.jsonl")
stopifnot(file.exists(small_path))
small <- vapply(readLines(small_path, encoding = "UTF-8"), jsonlite::fromJSON, "", USE.NAMES = FALSE)
small_bytes <- sum(nchar(small, type = "bytes"))
big <- rep_len(small, big_count)

set.seed(14)
levels <- c("low", "medium", "high")
records <- sprintf(
  '{"id": %d, "name": "user %d", "score": %.3f, "active": %s, "level": "%s", "day": "%s"}',
  seq_len(big_count), seq_len(big_count), stats::runif(big_count) * 100,
  ifelse(stats::runif(big_count) > 0.5, "true", "false"), sample(levels, big_count, TRUE),
  format(as.Date("2020-01-01") + sample(0:1500, big_count, TRUE))
)
record_schema <- schema("object", fields = list(
  id = schema("integer"), name = schema("string"), score = schema("number"),
  active = schema("boolean"), level = schema("enum", values = levels), day = schema("date")
))
record_handle <- MendoraSchemaBuilt$new(record_schema)

# --- 1. small.jsonl, one thread ---------------------------------------------------

message("1. small.jsonl, one thread")
small_cases <- list(
  batch_text = function() suppressWarnings(repair_json(small, on_error = "na")),
  batch_objects = function() suppressWarnings(repair_json(small, as = "objects", on_error = "na")),
  lapply_text = function() lapply(small, function(s) tryCatch(repair_json_str(s), error = ignore_error)),
  lapply_objects = function() lapply(small, function(s) tryCatch(repair_json_str(s, return_objects = TRUE), error = ignore_error))
)
# R's own cost of the objects: R making the very same objects from a byte
# stream, every vector, string and name allocated as the conversion does.
small_objects_bytes <- serialize(suppressWarnings(repair_json(small, as = "objects", on_error = "na")), NULL)
small_cases$r_objects <- function() unserialize(small_objects_bytes)
t <- time_cases(small_cases, rounds, reps = 10L, clock = "cpu")
# Two threads against one: elapsed time, alternating rounds.
t_threads <- time_cases(list(
  batch_text = small_cases$batch_text,
  batch_text_2 = function() suppressWarnings(repair_json(small, on_error = "na", threads = 2L)),
  batch_objects = small_cases$batch_objects,
  batch_objects_2 = function() suppressWarnings(repair_json(small, as = "objects", on_error = "na", threads = 2L))
), rounds, reps = 10L)
t[["batch_text_2"]] <- t_threads[["batch_text_2"]]
t[["batch_objects_2"]] <- t_threads[["batch_objects_2"]]
n <- length(small)
add_row("small.jsonl, one thread", "small.jsonl (2,000 replies)", "repair_json(x) (text)", n, t[["batch_text"]], "CPU")
add_row("small.jsonl, one thread", "small.jsonl (2,000 replies)", "repair_json(x, as = \"objects\")", n, t[["batch_objects"]], "CPU")
add_row("small.jsonl, one thread", "small.jsonl (2,000 replies)", "repair_json(x, threads = 2) (text)", n, t[["batch_text_2"]], "elapsed")
add_row("small.jsonl, one thread", "small.jsonl (2,000 replies)", "repair_json(x, as = \"objects\", threads = 2)", n, t[["batch_objects_2"]], "elapsed")
add_row("small.jsonl, one thread", "small.jsonl (2,000 replies)", "lapply + tryCatch(repair_json_str(t)) (text)", n, t[["lapply_text"]], "CPU")
add_row("small.jsonl, one thread", "small.jsonl (2,000 replies)", "lapply + tryCatch(repair_json_str(t, return_objects = TRUE))", n, t[["lapply_objects"]], "CPU")
add_row("small.jsonl, one thread", "small.jsonl (2,000 replies)", "unserialize() of the objects", n, t[["r_objects"]], "CPU; R's own cost of the objects")
node_text <- node_objects <- NA_real_
if (!is.null(opt$node) && file.exists(opt$node) && file.size(opt$node) > 0) {
  node <- utils::read.delim(opt$node, stringsAsFactors = FALSE)
  node <- node[node$input == "small.jsonl", ]
  pick <- function(system) {
    s <- node$seconds[node$system == system]
    if (length(s)) s[[1]] else NA_real_
  }
  node_text <- pick("jsonrepair (text)")
  node_objects <- pick("jsonrepair + JSON.parse (objects)")
  if (!is.na(node_text)) add_row("small.jsonl, one thread", "small.jsonl (2,000 replies)", "node: jsonrepair (text), per reply", n, node_text, "node process, separate run")
  if (!is.na(node_objects)) add_row("small.jsonl, one thread", "small.jsonl (2,000 replies)", "node: jsonrepair + JSON.parse, per reply", n, node_objects, "node process, separate run")
}
target(sprintf("small.jsonl to text at most 4 µs per reply: %.1f µs", us(t[["batch_text"]], n)), us(t[["batch_text"]], n) <= 4)
target(sprintf("small.jsonl to objects at most 6 µs per reply: %.1f µs", us(t[["batch_objects"]], n)), us(t[["batch_objects"]], n) <= 6)
target(sprintf("at least 3x lapply over repair_json_str in tryCatch, text: %.1fx", t[["lapply_text"]] / t[["batch_text"]]),
       t[["lapply_text"]] / t[["batch_text"]] >= 3)
target(sprintf("at least 3x lapply over repair_json_str in tryCatch, objects: %.1fx", t[["lapply_objects"]] / t[["batch_objects"]]),
       t[["lapply_objects"]] / t[["batch_objects"]] >= 3)
if (!is.na(node_objects)) {
  target(sprintf("at least 15x jsonrepair + JSON.parse per reply (objects against objects): %.1fx", node_objects / t[["batch_objects"]]),
         node_objects / t[["batch_objects"]] >= 15)
  target(sprintf("text at least 10x jsonrepair + JSON.parse per reply: %.1fx", node_objects / t[["batch_text"]]),
         node_objects / t[["batch_text"]] >= 10)
  target(sprintf("text, threads = 2, at least 15x jsonrepair + JSON.parse per reply: %.1fx", node_objects / t[["batch_text_2"]]),
         node_objects / t[["batch_text_2"]] >= 15)
} else {
  targets <- c(targets, "- against jsonrepair + JSON.parse: not measured (no node figures)")
}
target(sprintf("text, threads = 2, at least 1.8x one thread on 2,000 replies (elapsed): %.2fx", t_threads[["batch_text"]] / t_threads[["batch_text_2"]]),
       t_threads[["batch_text"]] / t_threads[["batch_text_2"]] >= 1.8)
target(sprintf("objects, threads = 2, at least 1.5x one thread on 2,000 replies (elapsed): %.2fx", t_threads[["batch_objects"]] / t_threads[["batch_objects_2"]]),
       t_threads[["batch_objects"]] / t_threads[["batch_objects_2"]] >= 1.5)
# The engine's own repair and write of the same replies, from the core
# micro-benchmark of this run (a separate C++ process).
core_write <- NA_real_
if (!is.null(opt$core) && file.exists(opt$core) && file.size(opt$core) > 0) {
  core <- utils::read.delim(opt$core, stringsAsFactors = FALSE, check.names = FALSE)
  core <- core[core$task == "repair+write, thorough mode" & core$input == "small.jsonl (all)", ]
  if (nrow(core)) core_write <- as.numeric(core$seconds[[1]])
}
if (!is.na(core_write)) {
  add_row("small.jsonl, one thread", "small.jsonl (2,000 replies)", "core: repair + write, thorough mode, per reply", n, core_write, "bench_core, separate process")
  target(sprintf("text, one thread, at most 1.25x the core's repair + write per reply: %.2fx (%.2f against %.2f µs)",
                 t[["batch_text"]] / core_write, us(t[["batch_text"]], n), us(core_write, n)),
         t[["batch_text"]] / core_write <= 1.25)
  # The core reports no repair alone in the thorough mode: its repair and
  # write stands for the repair, which flatters this ratio by the write.
  objects_base <- core_write + t[["r_objects"]]
  target(sprintf("objects, one thread, at most 1.5x the core's repair (+ write) plus R's own cost of the objects: %.2fx (%.2f against %.2f + %.2f µs)",
                 t[["batch_objects"]] / objects_base, us(t[["batch_objects"]], n), us(core_write, n), us(t[["r_objects"]], n)),
         t[["batch_objects"]] / objects_base <= 1.5)
} else {
  targets <- c(targets, "- against the core's repair + write: not measured (no core figures)")
}

# --- 2. threads -----------------------------------------------------------------------

message("2. threads")
t <- time_cases(list(
  text_1 = function() suppressWarnings(repair_json(big, on_error = "na", threads = 1L)),
  text_2 = function() suppressWarnings(repair_json(big, on_error = "na", threads = 2L)),
  objects_1 = function() suppressWarnings(repair_json(big, as = "objects", on_error = "na", threads = 1L)),
  objects_2 = function() suppressWarnings(repair_json(big, as = "objects", on_error = "na", threads = 2L))
), max(3, rounds - 2))
input <- sprintf("small.jsonl repeated to %s replies", format(big_count, big.mark = ","))
for (name in names(t)) {
  parts <- strsplit(name, "_")[[1]]
  add_row("threads", input, sprintf("repair_json(as = \"%s\", threads = %s)", parts[1], parts[2]), big_count, t[[name]])
}
target(sprintf("threads = 2 at least 1.6x one thread on %s replies, text: %.2fx", format(big_count, big.mark = ","), t[["text_1"]] / t[["text_2"]]),
       t[["text_1"]] / t[["text_2"]] >= 1.6)
target(sprintf("threads = 2 at least 1.6x one thread on %s replies, objects: %.2fx", format(big_count, big.mark = ","), t[["objects_1"]] / t[["objects_2"]]),
       t[["objects_1"]] / t[["objects_2"]] >= 1.6)

# --- 3. data frames --------------------------------------------------------------------

message("3. data frames")
frame_cases <- list(
  objects = function() repair_json(records, record_handle, as = "objects"),
  data_frame = function() repair_json(records, record_handle, as = "data.frame"),
  data_frame_schemaless = function() repair_json(records, as = "data.frame")
)
if (have_jsonlite) {
  frame_cases$jsonlite <- function() jsonlite::fromJSON(paste0("[", paste(records, collapse = ","), "]"))
}
frame_count <- min(50000L, big_count)
frame_records <- records[seq_len(frame_count)]
frame_cases$data_frame_1 <- function() repair_json(frame_records, record_handle, as = "data.frame", threads = 1L)
frame_cases$data_frame_2 <- function() repair_json(frame_records, record_handle, as = "data.frame", threads = 2L)
t <- time_cases(frame_cases, 3, warm_up = FALSE)
input <- sprintf("%s valid records, six fields with a date", format(big_count, big.mark = ","))
add_row("data frames", input, "repair_json(x, schema, as = \"objects\")", big_count, t[["objects"]])
add_row("data frames", input, "repair_json(x, schema, as = \"data.frame\")", big_count, t[["data_frame"]])
add_row("data frames", input, "repair_json(x, as = \"data.frame\") (no schema)", big_count, t[["data_frame_schemaless"]])
if (have_jsonlite) {
  add_row("data frames", input, "jsonlite::fromJSON(paste0(\"[\", paste(x, collapse = \",\"), \"]\"))", big_count, t[["jsonlite"]],
          "the day column stays character")
}
add_row("data frames", sprintf("the first %s records", format(frame_count, big.mark = ",")), "repair_json(x, schema, as = \"data.frame\", threads = 1)", frame_count, t[["data_frame_1"]])
add_row("data frames", sprintf("the first %s records", format(frame_count, big.mark = ",")), "repair_json(x, schema, as = \"data.frame\", threads = 2)", frame_count, t[["data_frame_2"]])
target(sprintf("data.frame with a schema, threads = 2, at least 1.5x one thread on %s replies: %.2fx",
               format(frame_count, big.mark = ","), t[["data_frame_1"]] / t[["data_frame_2"]]),
       t[["data_frame_1"]] / t[["data_frame_2"]] >= 1.5)
target(sprintf("data.frame at most 2x the time of objects: %.2fx", t[["data_frame"]] / t[["objects"]]),
       t[["data_frame"]] / t[["objects"]] <= 2)
if (have_jsonlite) {
  target(sprintf("data.frame faster than jsonlite::fromJSON on the pasted records: jsonlite takes %.2fx mendora's time", t[["jsonlite"]] / t[["data_frame"]]),
         t[["data_frame"]] < t[["jsonlite"]])
}

# --- 4. dates a column at a time ---------------------------------------------------------

message("4. dates")
days <- format(as.Date("2020-01-01") + sample(0:1500, big_count, TRUE))
day_replies <- sprintf('{"day": "%s"}', days)
day_array <- paste0("[", paste0('"', days, '"', collapse = ","), "]")
day_schema <- schema("object", fields = list(day = schema("date")))
text_schema <- schema("object", fields = list(day = schema("string")))
array_schema <- schema("array", items = schema("date"))
t <- time_cases(list(
  frame = function() repair_json(day_replies, day_schema, as = "data.frame"),
  frame_text = function() repair_json(day_replies, text_schema, as = "data.frame"),
  array = function() repair_json_str(day_array, schema = array_schema, return_objects = TRUE)
), max(3, rounds - 2))
input <- sprintf("%s dates", format(big_count, big.mark = ","))
add_row("dates", input, "repair_json(x, as = \"data.frame\"), a date field", big_count, t[["frame"]])
add_row("dates", input, "repair_json(x, as = \"data.frame\"), the same field as a string", big_count, t[["frame_text"]],
        "the replies without the reading of dates")
add_row("dates", input, "repair_json_str(one array of the dates, return_objects = TRUE)", big_count, t[["array"]])
column_cost <- t[["frame"]] - t[["frame_text"]]
target(sprintf("the date column of a %s-row data frame costs no more than a date array of as many elements: %.0f ms (date field over string field) against %.0f ms (%.2fx); the whole data frame call, which also repairs %s replies, takes %.2fx the array's time",
               format(big_count, big.mark = ","), 1000 * column_cost, 1000 * t[["array"]], column_cost / t[["array"]],
               format(big_count, big.mark = ","), t[["frame"]] / t[["array"]]),
       column_cost <= t[["array"]])

# --- 5. peak memory ------------------------------------------------------------------------

message("5. peak memory")
memory_rows <- data.frame()
memory_probe <- function(x, call_text, label) {
  script <- tempfile(fileext = ".R")
  input <- tempfile(fileext = ".rds")
  saveRDS(x, input)
  writeLines(c(
    if (!is.null(opt$lib)) sprintf(".libPaths(c(%s, .libPaths()))", deparse(opt$lib)),
    "suppressPackageStartupMessages(library(mendora))",
    sprintf("x <- readRDS(%s)", deparse(input)),
    "record_schema <- schema('object', fields = list(id = schema('integer'), name = schema('string'), score = schema('number'), active = schema('boolean'), level = schema('enum', values = c('low', 'medium', 'high')), day = schema('date')))",
    "status <- function(field) { l <- grep(paste0('^', field, ':'), readLines('/proc/self/status'), value = TRUE); as.numeric(gsub('[^0-9]', '', l)) * 1024 }",
    "heap_mb <- function() sum(gc()[, 2])",
    "invisible(gc()); heap_before <- heap_mb()",
    "reset <- tryCatch({ cat('5', file = '/proc/self/clear_refs'); TRUE }, error = function(e) FALSE)",
    "before <- status('VmRSS')",
    sprintf("result <- suppressWarnings(%s)", call_text),
    "peak <- status('VmHWM')",
    "held <- (heap_mb() - heap_before) * 2^20",
    "cat(reset, before, peak, held, sum(nchar(x, type = 'bytes')), '\\n')"
  ), script)
  out <- system2(file.path(R.home("bin"), "Rscript"), script, stdout = TRUE, stderr = FALSE)
  unlink(c(script, input))
  v <- strsplit(utils::tail(out, 1), " ")[[1]]
  if (length(v) < 5 || v[[1]] != "TRUE") return(invisible())
  v <- as.numeric(v[-1])
  beyond <- max(0, v[[2]] - v[[1]] - v[[3]])
  memory_rows <<- rbind(memory_rows, data.frame(input = label, call = call_text, bytes = v[[4]], result = v[[3]],
                                                beyond = beyond, per_byte = beyond / v[[4]], stringsAsFactors = FALSE))
}
memory_probe(big, "repair_json(x, on_error = 'na')", input <- sprintf("small.jsonl repeated to %s", format(big_count, big.mark = ",")))
memory_probe(big, "repair_json(x, as = 'objects', on_error = 'na')", input)
memory_probe(big, "repair_json(x, as = 'objects', on_error = 'na', threads = 2L)", input)
memory_probe(records, "repair_json(x, record_schema, as = 'data.frame')", sprintf("%s valid records", format(big_count, big.mark = ",")))
memory_probe(records, "repair_json(x, as = 'data.frame')", sprintf("%s valid records", format(big_count, big.mark = ",")))
if (nrow(memory_rows)) {
  worst <- max(memory_rows$per_byte)
  target(sprintf("peak memory beyond the result at most 2x the bytes of x: worst %.2fx", worst), worst <= 2)
}

# --- report ---------------------------------------------------------------------------------

fmt_table <- function(df) {
  header <- paste0("| ", paste(names(df), collapse = " | "), " |")
  rule <- paste0("|", paste(rep("---", ncol(df)), collapse = "|"), "|")
  c(header, rule, apply(df, 1, function(r) paste0("| ", paste(r, collapse = " | "), " |")), "")
}
timing <- data.frame(
  task = rows$task, input = rows$input, system = paste0("`", rows$system, "`"),
  "time ms" = sprintf("%.1f", 1000 * rows$seconds), "µs per reply" = sprintf("%.2f", us(rows$seconds, rows$replies)),
  note = rows$note, check.names = FALSE, stringsAsFactors = FALSE
)
memory_table <- if (nrow(memory_rows)) data.frame(
  input = memory_rows$input, call = paste0("`", memory_rows$call, "`"),
  "input MiB" = sprintf("%.1f", memory_rows$bytes / 2^20), "result MiB" = sprintf("%.1f", memory_rows$result / 2^20),
  "peak beyond result MiB" = sprintf("%.1f", memory_rows$beyond / 2^20), "per input byte" = sprintf("%.2f", memory_rows$per_byte),
  check.names = FALSE, stringsAsFactors = FALSE
)
load <- if (file.exists("/proc/loadavg")) paste(strsplit(readLines("/proc/loadavg"), " ")[[1]][1:3], collapse = ", ") else "unknown"
section <- c(
  "## 6. Batches", "",
  sprintf("Produced by `Rscript bench/batch.R` (run by `bash bench/run.sh`%s); load average when it ended: %s, on %d cores. Medians of alternating rounds; one R call per batch for `repair_json()`; rows noted CPU count the process's CPU time (as the core micro-benchmark does), the others elapsed time.",
          if (opt$quick) ", --quick" else "", load, parallel::detectCores()),
  "", "Targets:", "", targets, "",
  fmt_table(timing),
  if (!is.null(memory_table)) c("Peak memory, one call in a fresh R process (rise of the peak resident size over the resident size before the call, less the R heap the result holds):", "", fmt_table(memory_table))
)
if (!is.null(opt$md)) writeLines(section, opt$md, useBytes = TRUE)
if (!is.null(opt$results) && file.exists(opt$results)) {
  old <- readLines(opt$results, encoding = "UTF-8")
  start <- grep("^## 6\\. Batches", old)
  if (length(start)) {
    after <- grep("^## |^!\\[", old)
    after <- after[after > start[1]]
    end <- if (length(after)) after[1] - 1 else length(old)
    old <- old[-(start[1]:end)]
  }
  anchor <- grep("^## Core micro-benchmark|^!\\[", old)
  at <- if (length(anchor)) anchor[1] - 1 else length(old)
  writeLines(append(old, section, after = at), opt$results, useBytes = TRUE)
  message("updated ", opt$results)
}
writeLines(section)
