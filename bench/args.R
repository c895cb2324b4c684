# Command-line options of the benchmark scripts: "--quick" alone, every other
# "--key value" as a pair.
parse_args <- function(args) {
  out <- list(quick = FALSE)
  i <- 1
  while (i <= length(args)) {
    key <- sub("^--", "", args[[i]])
    if (key == "quick") {
      out$quick <- TRUE
      i <- i + 1
    } else {
      out[[key]] <- args[[i + 1]]
      i <- i + 2
    }
  }
  out
}
