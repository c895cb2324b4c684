# Differential check of the conversion to R objects: the same texts through
# two installed builds of mendora (a reference and a candidate), each in its
# own R process, results compared with identical() and, to catch encoding
# marks and attribute order, byte for byte in serialized form. Errors are
# compared by class and message.
#
#   Rscript bench/to_r_compare.R --ref REF_LIB --lib LIB [--data DIR] [--generated N]
#
# Texts: the benchmark inputs, every line of small.jsonl (damaged ones too:
# their repair is converted the same way), the JSONTestSuite files, a table
# of edge cases, N generated documents (seeded) and large arrays of those,
# each under the three int64 policies. Prints the counts and every text that differs.

options(warn = 1)
script <- normalizePath(sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE)[1]))
source(file.path(dirname(script), "args.R"))
opt <- parse_args(commandArgs(trailingOnly = TRUE))
shared <- file.path(dirname(script), "..", "..", "shared")
data_dir <- if (is.null(opt$data)) file.path(shared, "bench", "data") else opt$data
generated <- if (is.null(opt$generated)) 20000L else as.integer(opt$generated)

read_text <- function(path) {
  text <- readChar(path, file.size(path), useBytes = TRUE)
  Encoding(text) <- "UTF-8"
  text
}

edge_cases <- c(
  "null", "true", "false", "0", "-0", "1.5", "-0.0", "1e400", "\"\"", "\"x\"", "[]", "{}", "[[]]", "[{}]",
  "[null]", "[null, null]", "[true, false]", "[true, null]", "[1, 2, 3]", "[1, 2.5]", "[1, null]",
  "[\"a\", null]", "[\"a\", \"b\"]", "[\"a\", 1]", "[[1, 2], [3, 4]]", "[{\"a\": 1}, {\"a\": 2}]",
  "[2147483647, -2147483648]", "[2147483648]", "[-2147483649]", "[1, 2147483648]", "[1, 2147483648, 1.5]",
  "9223372036854775807", "-9223372036854775808", "9223372036854775808", "18446744073709551615",
  "18446744073709551616", "[1, 18446744073709551615]", "[9223372036854775807, 18446744073709551615]",
  "[1, 9223372036854775808]", "[3000000000, 1.5]", "[3000000000, \"x\"]",
  "{\"a\": 1, \"a\": 2}", "{\"b\": 1, \"a\": 2}", "{\"a\": {\"b\": {\"c\": [1, {\"d\": null}]}}}",
  "{\"\u00e9t\u00e9\": \"\u00e0 la\", \"k\": \"\\u00e9\"}", "[\"\u65e5\u672c\", \"ascii\", \"\u00e9\"]",
  "{\"\u65e5\": 1, \"\u65e5\u672c\": 2}", "\"\\ud83d\\ude00\"", "[\"\\u0000\"]", "{\"\\u0000\": 1}",
  "\"a\\u0000b\"", "{\"a\": \"\\u0000\"}", "{\"\": 1}", "{\"\": \"\"}", "[\"\", \"\"]",
  "{\"a\": 1, \"b\": 2}", "[{\"a\": 1, \"b\": 2}, {\"b\": 3, \"a\": 4}, {\"a\": 5}]",
  "[{\"x\": 1}, {\"y\": 1}, {\"x\": 2}]", "[[null], [true], [\"s\"], [1], [1.5], [{}], [[]]]",
  "{\"a\": [], \"b\": {}, \"c\": [[]], \"d\": [{}]}", "[1.0, 2.0]", "[1e5, 100000]", "[-1, -2147483648]",
  "{key: 'value', trailing: [1, 2,],}", "[1, 2", "{\"a\": tru}", "not json", "[1, 2] [3]"
)

# A random document: nesting, every kind, numbers across R's ranges,
# strings with and without non-ASCII bytes, keys from a small pool (so shapes
# repeat) with occasional duplicates and unsorted orders.
generate_document <- function(depth = 0) {
  keys <- c("id", "name", "a", "b", "c", "value", "\u00e9t\u00e9", "\u65e5", "x_y", "zz", "")
  strings <- c("", "a", "en", "hello world", "\u00e9l\u00e8ve", "\u65e5\u672c\u8a9e", "tab\\tnew\\nline",
               "\\u00e9", "quote\\\"", "0123456789abcdef0123456789abcdef0123456789")
  numbers <- c("0", "-0", "1", "-1", "42", "2147483647", "-2147483648", "2147483648", "-2147483649",
               "9007199254740993", "9223372036854775807", "-9223372036854775808", "9223372036854775808",
               "18446744073709551615", "1.5", "-2.25e-3", "1e300", "6.02e23", "0.1")
  scalar <- function() {
    switch(sample(5, 1, prob = c(1, 1, 5, 4, 1)),
           "null", sample(c("true", "false"), 1), sample(numbers, 1),
           paste0("\"", sample(strings, 1), "\""), sample(c("[]", "{}"), 1))
  }
  uniform_array <- function(n) {
    maker <- switch(sample(5, 1), function() "null", function() sample(c("true", "false"), 1),
                    function() sample(numbers[1:9], 1), function() paste0("\"", sample(strings, 1), "\""),
                    function() sample(numbers, 1))
    paste0("[", paste(replicate(n, maker()), collapse = ", "), "]")
  }
  if (depth >= 4) return(scalar())
  kind <- sample(4, 1, prob = c(2, 2, 2, 1))
  n <- sample(0:6, 1)
  if (kind == 1) return(scalar())
  if (kind == 2) return(uniform_array(n))
  if (kind == 3) {
    items <- vapply(seq_len(n), function(i) generate_document(depth + 1), character(1))
    return(paste0("[", paste(items, collapse = ", "), "]"))
  }
  member_keys <- sample(keys, n, replace = runif(1) < 0.2)
  if (runif(1) < 0.5) member_keys <- sort(member_keys, method = "radix")
  members <- vapply(member_keys, function(k) paste0("\"", k, "\": ", generate_document(depth + 1)), character(1))
  paste0("{", paste(members, collapse = ", "), "}")
}

collect_texts <- function() {
  texts <- character()
  for (name in c("twitter.json", "citm_catalog.json", "canada.json", "large_valid.json")) {
    path <- file.path(data_dir, name)
    if (file.exists(path)) texts <- c(texts, read_text(path))
  }
  small_path <- file.path(data_dir, "small.jsonl")
  if (file.exists(small_path)) {
    texts <- c(texts, vapply(readLines(small_path, encoding = "UTF-8"), jsonlite::fromJSON, character(1),
                             USE.NAMES = FALSE))
  }
  suite <- file.path(shared, "conformance", "JSONTestSuite", "test_parsing")
  for (path in sort(list.files(suite, pattern = "\\.json$", full.names = TRUE))) {
    bytes <- readBin(path, "raw", file.size(path))
    if (length(bytes) && !any(bytes == as.raw(0))) {
      text <- rawToChar(bytes)
      Encoding(text) <- "UTF-8"
      texts <- c(texts, text)
    }
  }
  set.seed(16)
  documents <- vapply(seq_len(generated), function(i) generate_document(), character(1))
  # The same documents again as the records of large arrays: a large document
  # takes roads of the conversion that a small one does not.
  groups <- split(documents, ceiling(seq_along(documents) / 80))
  large <- vapply(groups, function(g) paste0("[", paste(g, collapse = ", "), "]"), character(1), USE.NAMES = FALSE)
  c(texts, edge_cases, documents, large)
}

convert_all <- function(texts) {
  policies <- c("double", "string", "bit64")
  outcome <- function(text, policy) {
    tryCatch(repair_json_str(text, return_objects = TRUE, int64 = policy),
             error = function(e) list(error_class = class(e), error_message = conditionMessage(e)))
  }
  lapply(texts, function(text) lapply(policies, function(policy) outcome(text, policy)))
}

if (!is.null(opt$dump)) {
  .libPaths(c(opt$dump, .libPaths()))
  suppressPackageStartupMessages(library(mendora))
  saveRDS(convert_all(collect_texts()), opt$out)
  quit(save = "no")
}

stopifnot(!is.null(opt$ref), !is.null(opt$lib))
texts <- collect_texts()
dump <- function(lib) {
  out <- tempfile(fileext = ".rds")
  status <- system2(file.path(R.home("bin"), "Rscript"),
                    c(shQuote(script), "--dump", shQuote(lib), "--out", shQuote(out), "--data", shQuote(data_dir),
                      "--generated", generated))
  if (status != 0) stop("the dump with ", lib, " failed", call. = FALSE)
  readRDS(out)
}
reference <- dump(opt$ref)
candidate <- dump(opt$lib)
same <- 0L
differ <- 0L
for (i in seq_along(texts)) {
  for (p in 1:3) {
    a <- reference[[i]][[p]]
    b <- candidate[[i]][[p]]
    if (identical(a, b) && identical(serialize(a, NULL), serialize(b, NULL))) {
      same <- same + 1L
    } else {
      differ <- differ + 1L
      cat("differs (policy ", p, "): ", substr(texts[[i]], 1, 120), "\n", sep = "")
    }
  }
}
cat(sprintf("%d texts x 3 int64 policies: %d identical, %d differ\n", length(texts), same, differ))
