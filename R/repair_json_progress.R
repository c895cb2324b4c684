# Long batches with a sign of life. In an interactive session a long batch
# runs as a sequence of native calls over consecutive chunks of the replies,
# and cli's progress bar advances between them (cli shows it only once the
# work has lasted a while). The pieces are joined back into exactly what one
# call gives. Scripts, tests and short batches make the one call they always
# made, at no extra cost.

# Below this many replies a batch takes well under a second.
batch_progress_min_chunk <- 10000L
# Chunks per batch: fine enough steps for the bar, few enough native calls.
batch_progress_steps <- 100L

batch_progress_argument <- function(progress) {
  if (!base::is.logical(progress) || base::length(progress) != 1L || base::is.na(progress)) {
    batch_argument_error("`progress` must be TRUE or FALSE.")
  }
  progress
}

# A data frame without a schema takes its columns and their types from all
# the replies together, which chunks could not reproduce: it runs whole.
batch_shows_progress <- function(progress, n, as, schema) {
  progress && n > batch_progress_min_chunk && !(as == "data.frame" && base::is.null(schema)) &&
    base::interactive() && !base::isTRUE(base::getOption("knitr.in.progress")) &&
    !base::isTRUE(base::getOption("rstudio.notebook.executing")) && base::requireNamespace("cli", quietly = TRUE)
}

batch_chunk_size <- function(n) {
  base::max(batch_progress_min_chunk, base::as.integer(base::ceiling(n / batch_progress_steps)))
}

# The native call's result for the whole batch, with cli's bar advancing
# after each chunk; the bar closes when this function returns.
batch_run_with_progress <- function(x, schema, as, stop_at_first, int64, threads, repair) {
  bar <- cli::cli_progress_bar("Repairing replies", total = base::length(x))
  batch_run_in_chunks(
    x, schema, as, stop_at_first, int64, threads, repair,
    chunk_size = batch_chunk_size(base::length(x)),
    advance = function(done) cli::cli_progress_update(set = done, id = bar)
  )
}

# The same list the native batch call returns for x: the value, then the
# problem columns, the first of which holds each failure's position in the
# chunk and is moved to its position in x. A failure that ends the call (a
# refused schema, a failing reply under on_error = "stop") ends the run with
# that chunk's result, as the one call would have ended.
batch_run_in_chunks <- function(x, schema, as, stop_at_first, int64, threads, repair, chunk_size, advance) {
  n <- base::length(x)
  schema <- batch_schema_built_once(schema)
  starts <- base::seq.int(1L, n, by = chunk_size)
  parts <- base::vector("list", base::length(starts))
  for (k in base::seq_along(starts)) {
    offset <- starts[k] - 1L
    chunk <- base::seq.int(starts[k], base::min(n, offset + chunk_size))
    out <- .Call(wrap__repair_json_batch, x[chunk], schema, as, stop_at_first, int64, threads, repair)
    out[[2L]] <- out[[2L]] + offset
    if (base::anyNA(out[[2L]]) || (stop_at_first && base::length(out[[2L]]))) return(out)
    out[[1L]] <- batch_value_moved(out[[1L]], offset)
    parts[[k]] <- out
    advance(chunk[base::length(chunk)])
  }
  batch_join(parts, as)
}

# A definition is checked and built once instead of once per chunk. One that
# fails to build is passed on, and the first chunk reports it as one call does.
batch_schema_built_once <- function(schema) {
  if (base::is.null(schema) || base::inherits(schema, "MendoraSchemaBuilt")) return(schema)
  base::tryCatch(MendoraSchemaBuilt$new(schema), mendora_error = function(e) schema)
}

# Rows of an array-of-objects frame name their reply by position.
batch_value_moved <- function(value, offset) {
  if (base::is.data.frame(value) && ".reply" %in% base::names(value)) value$.reply <- value$.reply + offset
  value
}

batch_join <- function(parts, as) {
  values <- base::lapply(parts, `[[`, 1L)
  value <- if (as == "data.frame") batch_join_frames(values) else base::do.call(base::c, values)
  problem_columns <- base::lapply(base::seq_along(parts[[1L]])[-1L], function(k) {
    base::do.call(base::c, base::lapply(parts, `[[`, k))
  })
  base::c(base::list(value), problem_columns)
}

# Column by column: c() keeps what each column type is (factor levels,
# Date, POSIXct and its time zone, integer64, list columns).
batch_join_frames <- function(frames) {
  columns <- base::lapply(base::seq_along(frames[[1L]]), function(j) {
    base::do.call(base::c, base::lapply(frames, function(frame) frame[[j]]))
  })
  rows <- base::sum(base::vapply(frames, base::nrow, 1L))
  base::names(columns) <- base::names(frames[[1L]])
  base::structure(columns, class = "data.frame", row.names = base::.set_row_names(rows))
}
