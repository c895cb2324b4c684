# Whether failing calls leak: 100,000 calls that each end in an R error
# (every argument refusal, every repair error road, every schema build and
# validation failure, date and date-time failures, strings R cannot hold),
# with the process's resident memory read from /proc/self/status before,
# during and after. A leak of even a few bytes per call shows as steady
# growth over the checkpoints; a flat line after warm-up means none.
#
# Run from the repository root, with the package installed (Linux only):
#   Rscript bench/error_path_memory.R [calls]
# MENDORA_LIB may name the library the package was installed into; calls
# defaults to 100000.

lib <- Sys.getenv("MENDORA_LIB")
if (nzchar(lib)) .libPaths(c(lib, .libPaths()))
suppressPackageStartupMessages(library(mendora))

args <- commandArgs(trailingOnly = TRUE)
calls <- if (length(args)) as.integer(args[[1]]) else 100000L
stopifnot(!is.na(calls), calls >= 1000, file.exists("/proc/self/status"))

resident_kb <- function() {
  status <- readLines("/proc/self/status")
  as.numeric(sub("^VmRSS:\\s*([0-9]+) kB$", "\\1", grep("^VmRSS:", status, value = TRUE)))
}

not_utf8 <- tempfile(fileext = ".json")
writeBin(as.raw(c(0x5B, 0x22, 0xC3, 0x28, 0x22, 0x5D)), not_utf8)
unrepairable_file <- tempfile(fileext = ".json")
writeLines("[1, /* c */ ]", unrepairable_file)
directory <- tempfile("dir")
dir.create(directory)
on.exit(unlink(c(not_utf8, unrepairable_file, directory), recursive = TRUE))

object_schema <- list(type = "object", fields = list(
  a = list(type = "integer", required = TRUE),
  b = list(type = "array", items = list(type = "enum", values = c("x", "y")))
))
handle <- MendoraSchemaBuilt$new(object_schema)
long_text <- strrep("é", 2000)

# Each entry fails; the mix is cycled through until `calls` calls are made.
failing <- list(
  refusal_na = function() repair_json_str(NA),
  refusal_type = function() repair_json_str(1),
  refusal_length = function() repair_json_str(c("a", "b")),
  refusal_empty = function() repair_json_str(character(0)),
  refusal_logical = function() repair_json_str("{}", return_objects = "yes"),
  refusal_long_value = function() repair_json_str("{}", ensure_ascii = long_text),
  refusal_raw = function() repair_json_raw("{}"),
  refusal_encoding = function() repair_json_str("[\"\xff\"]"),
  raw_empty = function() repair_json_raw(raw(0)),
  repair_str = function() repair_json_str("[1, /* c */ ]"),
  repair_deep = function() repair_json_str(strrep("[", 300)),
  repair_raw = function() repair_json_raw(charToRaw("[1e400]")),
  raw_not_utf8 = function() repair_json_raw(as.raw(c(0xC3, 0x28))),
  file_missing = function() repair_json_file("no/such/file%s.json"),
  file_directory = function() repair_json_file(directory),
  file_not_utf8 = function() repair_json_file(not_utf8),
  file_unrepairable = function() repair_json_file(unrepairable_file),
  schema_build = function() repair_json_str("{}", schema = list(type = "array", items = list(type = "nope"))),
  schema_not_list = function() MendoraSchemaBuilt$new("string"),
  schema_null = function() MendoraSchemaBuilt$new(NULL),
  validation_text = function() repair_json_str('{"a": "x"}', schema = handle),
  validation_objects = function() repair_json_str('{"a": 1, "b": ["x", "z"]}', schema = object_schema, return_objects = TRUE),
  validation_long = function() repair_json_str(paste0("{a: '", long_text, "'}"), schema = handle),
  date_text = function() repair_json_str("'31/01/2024'", schema = list(type = "date"), return_objects = TRUE),
  date_array = function() repair_json_str("['2024-01-31', 'soon']", schema = list(type = "array", items = list(type = "date")), return_objects = TRUE),
  timestamp_text = function() repair_json_str("'noon'", schema = list(type = "timestamp", tz = "Europe/Paris"), return_objects = TRUE),
  nul_string = function() repair_json_str('["\\u0000"]', return_objects = TRUE)
)

run <- function(count) {
  for (i in seq_len(count)) {
    call <- failing[[(i - 1L) %% length(failing) + 1L]]
    failed <- tryCatch({
      call()
      FALSE
    }, error = function(e) TRUE)
    if (!failed) stop("a call meant to fail returned: ", names(failing)[(i - 1L) %% length(failing) + 1L])
  }
}

# Warm-up: R's own caches, the date code's first evaluations and the
# allocator's pools settle before the first measurement.
run(2000L)
invisible(gc())
checkpoints <- 5L
per_checkpoint <- calls %/% checkpoints
figures <- data.frame(calls = 0L, vm_rss_kb = resident_kb())
started <- Sys.time()
for (k in seq_len(checkpoints)) {
  run(per_checkpoint)
  invisible(gc())
  figures <- rbind(figures, data.frame(calls = k * per_checkpoint, vm_rss_kb = resident_kb()))
}
elapsed <- as.numeric(Sys.time() - started, units = "secs")

cat(sprintf("%d failing calls of %d kinds in %.1f s\n", checkpoints * per_checkpoint, length(failing), elapsed))
print(figures, row.names = FALSE)
growth <- figures$vm_rss_kb[nrow(figures)] - figures$vm_rss_kb[1]
second_half <- figures$vm_rss_kb[nrow(figures)] - figures$vm_rss_kb[ceiling(nrow(figures) / 2)]
cat(sprintf("VmRSS before: %d kB, after: %d kB, growth: %d kB (%.1f bytes per call); last half: %d kB\n",
            as.integer(figures$vm_rss_kb[1]), as.integer(figures$vm_rss_kb[nrow(figures)]), as.integer(growth),
            growth * 1024 / (checkpoints * per_checkpoint), as.integer(second_half)))
