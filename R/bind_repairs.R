# bind_repairs(): the results of a batch repaired in chunks put back
# together as one result, with every chunk's failures counted in the whole
# input.

bind_messages <- list(
  parts_not_list = "`parts` must be a list of results of repair_json()",
  part_kind = paste(
    "Every element of `parts` must be a result of repair_json() of the same form:",
    "part %d is %s where part 1 is %s"
  ),
  sizes_malformed = "`sizes` must give one whole number of at least 0 for each element of `parts`",
  size_mismatch = "Part %d holds %d replies, but `sizes` gives %d",
  sizes_needed = paste(
    "Part %d is a data frame with a .reply column, whose rows do not tell how many replies it had:",
    "give `sizes`, such as lengths(chunks)"
  ),
  reply_beyond = "Part %d has a .reply of %d, beyond the %d replies `sizes` gives it"
)

bind_stop <- function(key, ...) {
  mendora_stop("argument", base::sprintf(bind_messages[[key]], ...))
}

#' Combine the results of a batch repaired in chunks
#'
#' A batch split into consecutive chunks (to run them on several processes
#' or machines) gives one result of [repair_json()] per chunk. `bind_repairs()`
#' puts them back into the result one call over the whole input would give:
#' the values in order and the failures of every chunk in
#' [repair_problems()], with `index` counting in the whole input. Binding
#' with `rbind()` or `c()` keeps the failures of the first chunk only, with
#' their indices within that chunk.
#'
#' The parts must come in the order of their chunks, and the chunks must be
#' consecutive pieces of the input, as `split(x, cut(seq_along(x), n))`
#' makes them. Text parts are joined with `c()`, object parts into one list,
#' and data frames with `rbind()`; names and row names are kept. A data frame
#' column missing from a part (without a schema, a chunk may lack a key that
#' others have) is `NA` there (`NULL` in a list column). The `.reply` column
#' of data frames made under an array schema counts in the whole input too.
#'
#' The number of replies in each chunk is the length of a text or object
#' part and the number of rows of a data frame with one row per reply. A data
#' frame with a `.reply` column may have any number of rows per reply, so
#' `sizes` is needed for it; given for other parts, it is checked against
#' them.
#'
#' When the parts carry failures, one warning says how many of all the
#' replies failed, as [repair_json()] does.
#'
#' @param parts A list of results of [repair_json()], all of one form (text,
#'   objects or data frames), in the order of their chunks.
#' @param sizes Optional: the number of replies in each chunk, such as
#'   `lengths(chunks)`.
#' @return One result of the parts' form, with the failures of every part
#'   for [repair_problems()].
#' @seealso [repair_json()], [repair_problems()]
#' @export
#' @examples
#' replies <- c('{"id": 1}', '{"id": "x"}', "{id: 3,}", "{id: ", '{"id": 5}')
#' record <- schema("object", fields = list(id = schema("integer")))
#' chunks <- split(replies, cut(seq_along(replies), 2, labels = FALSE))
#' parts <- lapply(chunks, function(chunk) {
#'   suppressWarnings(repair_json(chunk, record, as = "data.frame", on_error = "na"))
#' })
#' out <- bind_repairs(parts)
#' out
#' repair_problems(out)
bind_repairs <- function(parts, sizes = NULL) {
  if (!base::is.list(parts) || base::is.object(parts)) bind_stop("parts_not_list")
  parts <- base::unname(parts)
  if (base::length(parts) == 0L) bind_stop("parts_not_list")
  forms <- base::vapply(parts, result_form, base::character(1))
  for (k in base::seq_along(forms)) {
    if (base::is.na(forms[[k]]) || forms[[k]] != forms[[1L]]) {
      bind_stop("part_kind", k, result_form_label(forms[[k]]), result_form_label(forms[[1L]]))
    }
  }
  sizes <- part_sizes(parts, sizes)
  offsets <- base::as.integer(base::c(0, base::cumsum(sizes))[base::seq_along(parts)])

  problems <- base::lapply(base::seq_along(parts), function(k) {
    found <- repair_problems(parts[[k]])
    found$index <- found$index + offsets[[k]]
    found
  })
  # Parts without failures add nothing, and their empty tables may lack
  # columns that tables of failures have.
  found <- base::vapply(problems, base::nrow, base::integer(1)) > 0L
  problems <- if (base::any(found)) base::do.call(base::rbind, problems[found]) else problems[[1L]]
  value <- switch(forms[[1L]],
    text = base::do.call(base::c, base::lapply(parts, without_problems)),
    objects = base::do.call(base::c, base::lapply(parts, without_problems)),
    data.frame = bind_frames(parts, offsets)
  )
  if (base::nrow(problems)) {
    base::row.names(problems) <- NULL
    base::attr(value, "problems") <- if (forms[[1L]] == "data.frame") problems else problems_attribute(problems)
    failed <- base::length(base::unique(problems$index))
    base::warning(batch_warning_message(failed, base::sum(sizes)), call. = FALSE)
  }
  value
}

# "text", "objects", "data.frame", or NA for anything repair_json() does not
# return.
result_form <- function(part) {
  if (base::is.data.frame(part)) return("data.frame")
  if (base::is.character(part)) return("text")
  if (base::is.list(part) && !base::is.object(part)) return("objects")
  NA_character_
}

result_form_label <- function(form) {
  if (base::is.na(form)) return("something else")
  switch(form, text = "text", objects = "a list of objects", data.frame = "a data frame")
}

part_sizes <- function(parts, sizes) {
  if (!base::is.null(sizes)) {
    ok <- base::is.numeric(sizes) && base::length(sizes) == base::length(parts) && !base::anyNA(sizes) &&
      base::all(sizes >= 0 & sizes == base::trunc(sizes))
    if (!ok) bind_stop("sizes_malformed")
    sizes <- base::as.numeric(sizes)
  }
  for (k in base::seq_along(parts)) {
    part <- parts[[k]]
    counted <- if (!base::is.data.frame(part)) {
      base::length(part)
    } else if (!(".reply" %in% base::names(part))) {
      base::nrow(part)
    } else {
      NA
    }
    if (base::is.null(sizes) && base::is.na(counted)) bind_stop("sizes_needed", k)
    if (!base::is.null(sizes) && !base::is.na(counted) && counted != sizes[[k]]) {
      bind_stop("size_mismatch", k, counted, sizes[[k]])
    }
    if (!base::is.null(sizes) && base::is.na(counted)) {
      highest <- base::suppressWarnings(base::max(part$.reply, 0L, na.rm = TRUE))
      if (highest > sizes[[k]]) bind_stop("reply_beyond", k, highest, sizes[[k]])
    }
  }
  if (base::is.null(sizes)) sizes <- base::as.numeric(base::vapply(parts, NROW, base::integer(1)))
  sizes
}

without_problems <- function(part) {
  base::attr(part, "problems") <- NULL
  part
}

# Every part gets the columns of all, in the order they are first seen, so
# that rbind() lines them up by name. Rows and row names follow the rules of
# one call: a .reply column first as soon as one part has it (a part without
# it has one row per reply), and the replies' names as row names only when
# every row has one and no name is given twice.
bind_frames <- function(parts, offsets) {
  parts <- base::lapply(parts, without_problems)
  columns <- base::unique(base::unlist(base::lapply(parts, base::names)))
  by_reply <- ".reply" %in% columns
  if (by_reply) columns <- base::c(".reply", base::setdiff(columns, ".reply"))
  listed <- base::unique(base::unlist(base::lapply(parts, function(part) {
    base::names(part)[base::vapply(part, base::is.list, base::logical(1))]
  })))
  row_names <- base::lapply(parts, function(part) base::attr(part, "row.names"))
  named <- !by_reply && base::all(base::vapply(row_names, base::is.character, base::logical(1))) &&
    !base::anyDuplicated(base::unlist(row_names))
  frames <- base::lapply(base::seq_along(parts), function(k) {
    part <- parts[[k]]
    rows <- base::nrow(part)
    if (by_reply && !(".reply" %in% base::names(part))) part$.reply <- base::seq_len(rows)
    for (column in base::setdiff(columns, base::names(part))) {
      part[[column]] <- if (column %in% listed) base::vector("list", rows) else base::rep(NA, rows)
    }
    if (by_reply) part$.reply <- base::as.integer(part$.reply + offsets[[k]])
    part <- part[columns]
    base::row.names(part) <- NULL
    part
  })
  out <- base::do.call(base::rbind, frames)
  base::row.names(out) <- if (named) base::unlist(row_names) else NULL
  out
}
