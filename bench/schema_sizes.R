# Time to write, build and use large schema definitions, and whether it grows
# linearly: schema() for an object of n and 10n fields and for a chain of
# arrays n and 10n deep; MendoraSchemaBuilt$new() on the same definitions
# written by hand; and one repair call given a handle whose enumeration holds
# a million values (the handle's schema is read in place, not copied).
#
# Run from the repository root, with the package installed:
#   Rscript bench/schema_sizes.R [n]
# MENDORA_LIB may name the library the package was installed into. n is the
# smaller size (4000 by default). Times are CPU seconds (user and system),
# the median of three runs, which a busy machine disturbs less than elapsed
# time; the ratio column is the time at 10n over the time at n (10 for linear
# growth).

lib <- Sys.getenv("MENDORA_LIB")
if (nzchar(lib)) .libPaths(c(lib, .libPaths()))
suppressPackageStartupMessages(library(mendora))

args <- commandArgs(trailingOnly = TRUE)
n <- if (length(args)) as.integer(args[[1]]) else 4000L
stopifnot(!is.na(n), n >= 10)

median_seconds <- function(f) {
  stats::median(vapply(1:3, function(i) {
    invisible(gc())
    t <- system.time(f())
    t[["user.self"]] + t[["sys.self"]]
  }, numeric(1)))
}

field_names <- function(count) sprintf("f%07d", seq_len(count))

cases <- list(
  "schema() object, fields" = function(count) {
    fields <- stats::setNames(lapply(seq_len(count), function(i) schema("string")), field_names(count))
    function() schema("object", fields = fields)
  },
  "schema() array chain, depth" = function(count) {
    function() {
      s <- schema("string")
      for (i in seq_len(count)) s <- schema("array", items = s)
      s
    }
  },
  "$new() object, fields" = function(count) {
    definition <- list(type = "object", fields = stats::setNames(rep(list(list(type = "string")), count), field_names(count)))
    function() MendoraSchemaBuilt$new(definition)
  },
  "$new() array chain, depth" = function(count) {
    definition <- list(type = "string")
    for (i in seq_len(count)) definition <- list(type = "array", items = definition)
    function() MendoraSchemaBuilt$new(definition)
  }
)

cat(sprintf("%-30s %9s %9s %9s %9s %6s\n", "", "n", "seconds", "10n", "seconds", "ratio"))
for (label in names(cases)) {
  small <- median_seconds(cases[[label]](n))
  large <- median_seconds(cases[[label]](10L * n))
  cat(sprintf("%-30s %9d %9.3f %9d %9.3f %6.1f\n", label, n, small, 10L * n, large, large / small))
}

values <- as.character(seq_len(1e6))
handle <- MendoraSchemaBuilt$new(list(type = "enum", values = values))
calls <- 2000L
per_call <- function(schema) {
  median_seconds(function() for (i in seq_len(calls)) repair_json_str('"5"', schema = schema)) / calls
}
cat(sprintf("\none repair call with a handle of a 1e6-value enum: %.4f ms\n", 1000 * per_call(handle)))
cat(sprintf("one repair call with no schema, for scale:         %.4f ms\n", 1000 * per_call(NULL)))
