# The vector kernels are picked by the processor once per process, and
# MENDORA_SIMD=portable forces the plain ones: a child R process with each
# setting reads the same table of texts, and every outcome must agree.

simd_child_script <- '
library(mendora)
args <- commandArgs(trailingOnly = TRUE)
texts <- readRDS(args[[1]])
outcome <- function(f, x, ...) {
  tryCatch(f(x, ...), error = function(e) paste("error:", conditionMessage(e)))
}
results <- lapply(texts, function(bytes) {
  text <- rawToChar(bytes)
  Encoding(text) <- "UTF-8"
  list(
    raw = outcome(repair_json_raw, bytes),
    raw_unicode = outcome(repair_json_raw, bytes, ensure_ascii = FALSE),
    raw_objects = outcome(repair_json_raw, bytes, return_objects = TRUE),
    str = if (validUTF8(text)) outcome(repair_json_str, text, ensure_ascii = FALSE) else NA
  )
})
saveRDS(results, args[[2]])
'

# Texts whose multi-byte characters, escapes and faults fall on both sides
# of the 16- and 32-byte block edges, valid and broken.
simd_path_texts <- function() {
  pieces <- list(
    charToRaw("\u00e9"), charToRaw("\u20ac"), charToRaw("\U0001F600"), charToRaw("\u65e5\u672c"),
    as.raw(0xC3), as.raw(c(0xE2, 0x82)), as.raw(c(0xED, 0xA0, 0x80)), as.raw(c(0xC0, 0x80)),
    as.raw(0xFF), as.raw(0x80), charToRaw("\\u00e9"), charToRaw("\\ud83d\\ude00"), charToRaw("\\\""),
    charToRaw("\\x"), as.raw(0x01), charToRaw("\t")
  )
  texts <- list()
  for (piece in pieces) {
    for (pad in c(0L, 1L, 13L, 14L, 15L, 28L, 29L, 30L, 31L, 32L, 61L, 62L, 63L)) {
      filler <- charToRaw(strrep("a", pad))
      texts[[length(texts) + 1L]] <- c(charToRaw("{\"k\": \""), filler, piece, charToRaw("\", \"b\": [1, 2]}"))
      texts[[length(texts) + 1L]] <- c(charToRaw("[\""), filler, piece, charToRaw("\"]"))
      texts[[length(texts) + 1L]] <- c(charToRaw("{b: '"), filler, piece, charToRaw("', a: 1,}"))
      texts[[length(texts) + 1L]] <- c(charToRaw("[\""), filler, piece)
    }
  }
  indented <- paste0("{\n", strrep(" ", 40), "\"z\": 1,\n", strrep(" ", 17), "\"a\": [true, null, -0.5e3]\n}")
  c(texts, list(charToRaw(indented), charToRaw(""), charToRaw("   "), charToRaw("{\"a\":1}  x")))
}

run_simd_child <- function(texts_file, simd) {
  script <- tempfile(fileext = ".R")
  out <- tempfile(fileext = ".rds")
  on.exit(unlink(c(script, out)))
  writeLines(simd_child_script, script)
  libs <- paste(.libPaths(), collapse = .Platform$path.sep)
  env <- c(paste0("R_LIBS=", shQuote(libs)), paste0("MENDORA_SIMD=", simd))
  log <- suppressWarnings(system2(
    file.path(R.home("bin"), "Rscript"), c("--vanilla", shQuote(script), shQuote(texts_file), shQuote(out)),
    stdout = TRUE, stderr = TRUE, env = env, timeout = 300
  ))
  if (!file.exists(out)) stop("child R failed: ", paste(log, collapse = "\n"))
  readRDS(out)
}

test_that("the portable kernels and the processor's own give the same outcomes", {
  skip_on_cran()
  skip_if(nzchar(Sys.getenv("MENDORA_UNDER_VALGRIND")), "child processes are not traced")
  texts <- simd_path_texts()
  texts_file <- tempfile(fileext = ".rds")
  on.exit(unlink(texts_file))
  saveRDS(texts, texts_file)
  portable <- run_simd_child(texts_file, "portable")
  native <- run_simd_child(texts_file, "")
  expect_length(portable, length(texts))
  expect_length(native, length(texts))
  for (i in seq_along(texts)) {
    expect_identical(native[[i]], portable[[i]], label = paste("text", i, rawToChar(texts[[i]][texts[[i]] < 0x80])))
  }
  # Both kinds of outcome are in the table: texts repaired and texts refused.
  raw_outcomes <- vapply(native, function(r) is.character(r$raw) && startsWith(r$raw[[1]], "error:"), logical(1))
  expect_true(any(raw_outcomes))
  expect_true(any(!raw_outcomes))
})
