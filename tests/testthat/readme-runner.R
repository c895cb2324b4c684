# Runs the R code blocks of a Markdown file in order, in this fresh R
# process, the way a reader pastes them into a new session, and saves what
# each block printed next to what the file shows for it.
#
#   Rscript --vanilla readme-runner.R README.md results.rds
#
# A block is a fence opened by three or more backticks and "r"; lines of the
# block that start with "#>" are the output the file shows for the code
# before them. A block that uses a package that is not installed is not run.

fenced_r_blocks <- function(lines) {
  blocks <- list()
  fence <- NULL
  for (line in lines) {
    if (is.null(fence)) {
      opening <- regmatches(line, regexec("^(`{3,})r\\s*$", line))[[1]]
      if (length(opening)) {
        fence <- opening[2]
        body <- character()
      }
    } else if (identical(trimws(line, "right"), fence)) {
      blocks[[length(blocks) + 1L]] <- body
      fence <- NULL
    } else {
      body <- c(body, line)
    }
  }
  blocks
}

# The code of a block in pieces, each with the output shown after it (NULL
# where the file shows none).
block_pieces <- function(body) {
  shown <- startsWith(body, "#>")
  pieces <- list()
  code <- character()
  i <- 1L
  while (i <= length(body)) {
    if (!shown[i]) {
      code <- c(code, body[i])
      i <- i + 1L
      next
    }
    run <- i
    while (run <= length(body) && shown[run]) run <- run + 1L
    output <- sub("^#> ?", "", body[i:(run - 1L)])
    pieces[[length(pieces) + 1L]] <- list(code = code, shown = output)
    code <- character()
    i <- run
  }
  if (length(code)) pieces[[length(pieces) + 1L]] <- list(code = code, shown = NULL)
  pieces
}

packages_used <- function(body) {
  code <- paste(body, collapse = "\n")
  patterns <- c("library\\(([A-Za-z0-9.]+)\\)", "requireNamespace\\(\"([A-Za-z0-9.]+)\"", "([A-Za-z][A-Za-z0-9.]*)::")
  found <- unlist(lapply(patterns, function(p) {
    vapply(regmatches(code, gregexpr(p, code))[[1]], function(m) sub(p, "\\1", m), "")
  }))
  unique(found)
}

# What evaluating the code prints, with warnings and messages where R
# would show them, as lines.
printed_by <- function(code, env) {
  printed <- character()
  sink_connection <- textConnection("printed", "w", local = TRUE)
  sink(sink_connection)
  on.exit({
    sink()
    close(sink_connection)
  })
  for (expr in parse(text = code, keep.source = FALSE)) {
    withCallingHandlers(
      {
        result <- withVisible(eval(expr, env))
        if (result$visible) print(result$value)
      },
      warning = function(w) {
        cat("Warning: ", conditionMessage(w), "\n", sep = "")
        invokeRestart("muffleWarning")
      },
      message = function(m) {
        # A package's greeting on attaching is not part of what the code shows.
        if (inherits(m, "packageStartupMessage")) invokeRestart("muffleMessage")
        cat(conditionMessage(m))
        invokeRestart("muffleMessage")
      }
    )
  }
  sink()
  close(sink_connection)
  on.exit()
  printed
}

run_block <- function(body, env) {
  missing <- Filter(function(p) !requireNamespace(p, quietly = TRUE), packages_used(body))
  if (length(missing)) {
    return(list(status = "skipped", missing = missing, pieces = list()))
  }
  pieces <- block_pieces(body)
  for (k in seq_along(pieces)) {
    got <- tryCatch(printed_by(pieces[[k]]$code, env), error = function(e) e)
    if (inherits(got, "error")) {
      return(list(status = "error", message = conditionMessage(got), code = pieces[[k]]$code, pieces = pieces))
    }
    pieces[[k]]$printed <- got
  }
  list(status = "ran", pieces = pieces)
}

run_markdown_file <- function(path) {
  lines <- readLines(path, encoding = "UTF-8")
  old <- setwd(tempdir())
  on.exit(setwd(old))
  options(width = 80)
  env <- new.env(parent = globalenv())
  lapply(fenced_r_blocks(lines), run_block, env = env)
}

args <- commandArgs(trailingOnly = TRUE)
if (length(args) == 2L) {
  saveRDS(run_markdown_file(args[1]), args[2])
}
