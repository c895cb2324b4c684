# Time json_schema() takes on wide and on reference-rich documents, and
# whether that time grows linearly with the size: each size is timed at a
# tenth and at the full size, and the ratio of the two times is printed
# (linear growth gives about 10). Times are CPU seconds (user + system), the
# median of three runs, so that other work on a shared machine does not
# count; wall-clock seconds of the last run are shown beside them.
#
# Run from the repository root, with the package installed:
#   Rscript bench/json_schema.R [n]
# MENDORA_LIB may name the library the package was installed into. n is the
# number of properties (50000 by default).

lib <- Sys.getenv("MENDORA_LIB")
if (nzchar(lib)) .libPaths(c(lib, .libPaths()))
suppressPackageStartupMessages(library(mendora))

args <- commandArgs(trailingOnly = TRUE)
n <- if (length(args)) as.integer(args[[1]]) else 50000L
stopifnot(!is.na(n), n >= 10)

kinds <- c('{"type": "string"}', '{"type": ["integer", "null"]}', '{"enum": ["a", "b"], "default": "a"}',
           '{"type": "array", "items": {"type": "number"}}', '{"type": "string", "format": "date"}')

# n properties of assorted kinds, half of them required.
wide_text <- function(count) {
  names <- sprintf("field_%06d", rev(seq_len(count)))
  properties <- paste0('"', names, '": ', kinds[seq_len(count) %% length(kinds) + 1L], collapse = ", ")
  required <- paste0('"', names[c(TRUE, FALSE)], '"', collapse = ", ")
  paste0('{"type": "object", "properties": {', properties, '}, "required": [', required, "]}")
}

# count properties, each a reference to one of count / 10 model definitions.
referencing_text <- function(count) {
  models <- max(1L, count %/% 10L)
  defs <- paste0('"M', seq_len(models), '": {"type": "object", "properties": {"id": {"type": "integer"},',
                 ' "tag": {"$ref": "#/$defs/Tag"}}, "required": ["id"]}', collapse = ", ")
  properties <- paste0('"p', seq_len(count), '": {"$ref": "#/$defs/M', (seq_len(count) - 1L) %% models + 1L, '"}',
                       collapse = ", ")
  paste0('{"$defs": {"Tag": {"enum": ["x", "y"]}, ', defs, '}, "type": "object", "properties": {', properties, "}}")
}

seconds <- function(x) {
  runs <- lapply(1:3, function(i) system.time(json_schema(x)))
  cpu <- vapply(runs, function(t) t[["user.self"]] + t[["sys.self"]], numeric(1))
  c(cpu = stats::median(cpu), wall = runs[[3]][["elapsed"]])
}

report <- function(label, make, parse = identity) {
  small <- parse(make(n %/% 10L))
  large <- parse(make(n))
  t_small <- seconds(small)
  t_large <- seconds(large)
  cat(sprintf("%-34s %6d: %6.3f s (wall %6.3f)   %6d: %6.3f s (wall %6.3f)   ratio %5.1f\n",
              label, n %/% 10L, t_small[["cpu"]], t_small[["wall"]], n, t_large[["cpu"]], t_large[["wall"]],
              t_large[["cpu"]] / t_small[["cpu"]]))
}

parsed <- function(text) .Call(getNativeSymbolInfo("wrap__read_json_schema_text", "mendora"), text)

report("properties, text", wide_text)
report("properties, parsed list", wide_text, parsed)
report("references to shared models, text", referencing_text)
