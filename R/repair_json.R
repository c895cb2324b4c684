# Batches of replies in one native call: argument checks, the conditions of
# failed replies, and the problems table of a result.
#
# A user may call repair_json() once per reply, so its own cost counts in
# microseconds: base functions are called plainly (the namespace already
# finds base's own, and `base::` is itself a call), and the choices are
# constants rather than vectors made per call.

batch_forms <- c("text", "objects", "data.frame")
batch_on_error <- c("stop", "na")
batch_int64 <- c("double", "string", "bit64")
batch_repairs <- c("thorough", "standard")

#' Repair model replies: one, or a whole batch
#'
#' The package's front door. Repairs every element of a character vector
#' (one reply or millions) in one native call and returns a character vector
#' of compact JSON text, a list of R objects, or a typed data frame with one
#' row per reply; replies that fail can stop the call or be recorded as data.
#' Without a schema each element gives the value, and when it fails the
#' message, that [repair_json_str()] gives for it in the same repair mode;
#' under a schema one stricter rule holds for every form (see below).
#'
#' @section Repair modes:
#' `repair = "thorough"`, the default, is meant for replies of language
#' models: besides what the standard mode repairs, it mends raw line breaks
#' and unescaped quotes inside strings, placeholders such as `...`, numbers
#' with leading zeros, escapes JSON does not define, comments after a last
#' comma and closers of the wrong kind; a reply that holds no JSON value (an
#' apology, a blank) fails with `"No JSON value found in the reply"` instead
#' of becoming a value; and what it writes is always strict JSON.
#' `repair = "standard"` repairs exactly as the single-call functions do by
#' default, with results fixed byte for byte from one release to the next;
#' it is faster on damaged text, and refuses or reads differently some
#' damage the thorough mode mends. In both modes a reply that is already
#' valid JSON is read strictly, not repaired; see the package README for
#' which mode to use when.
#'
#' @section Data frames:
#' With `as = "data.frame"` and a schema of type `object`, each reply gives
#' one row and each field one column, in the schema's field order, typed by
#' the field: `integer`, `number` (double), `string` (character), `boolean`
#' (logical), `enum` (a factor whose levels are the enum's values in order),
#' `date` (`Date`), `timestamp` (`POSIXct` in the schema's `tz`); arrays,
#' objects and `any` fields become list columns. A field missing from a reply
#' is `NA` (`NULL` in a list column), or its default where the schema gives
#' one. Dates and date-times are read by R a column at a time.
#'
#' Each value is settled on its own: with `on_error = "na"`, a value that
#' cannot be brought into its column's type makes that cell `NA` (`NULL` in a
#' list column) and adds one row to [repair_problems()], whose `field` names
#' it; the rest of the row stays. A reply that cannot be repaired, or whose
#' value is not the object the schema asks for, is one row of `NA`s and one
#' problem with `field` `NA`.
#'
#' With a schema of type `array` whose items are objects, each reply gives
#' one row per element, and an integer column `.reply` (the first column)
#' holds the position in `x` of the reply each row came from. An element
#' that is not an object is a row of `NA`s and a problem of its own (field
#' `"[2]"` for the second element); the other elements keep their rows.
#'
#' Without a schema, the keys of the replies' objects become columns in the
#' order they are first seen. Each column takes the type its values share:
#' logical, then integer, then double, then character (the widest present
#' wins; numbers and booleans in a character column are written as JSON
#' writes them); a column holding arrays or objects is a list column. Under
#' `int64 = "bit64"` integers beyond R's integer range make an `integer64`
#' column, under `"string"` a character column. A reply that is an array of
#' objects gives one row per object, and then a `.reply` column is added
#' first. A reply that is neither an object nor an array of objects fails.
#'
#' `NA` elements of `x`, failed replies (with `on_error = "na"`) and replies
#' that are JSON `null` give one row of `NA`s. The result is a plain
#' `data.frame`; it prints as a tibble when converted with
#' `tibble::as_tibble()`. Names of `x` become row names when each reply gives
#' exactly one row and the names are unique.
#'
#' @section One schema rule for every form:
#' Under a schema, text, objects and data frames follow the same rule, which
#' differs from [repair_json_str()]'s where that one is lenient:
#' * a field missing from a reply takes its default where the schema gives
#'   one, whether required or not;
#' * a missing required field without a default is a problem, `"Missing
#'   required field 'id'"`;
#' * `null` under a required node is a problem (`"Value is null but schema
#'   requires non-null"`); `null` elsewhere stays `null` (`NULL`, `NA`);
#' * dates and date-times are read in text as in objects, so a date no format
#'   reads fails in both;
#' * a number written as text must be finite (JSON text has no `NaN`);
#' * a string R cannot hold (with a NUL, or too long) is a problem.
#'
#' So `as = "text"` and `as = "objects"` fail the same replies with the same
#' problems, and the objects are what the text reads back as. Messages are
#' those of `repair_json_str(..., return_objects = TRUE)`, without its
#' `"Error at array index"` opening, which `field` replaces.
#'
#' @section Failures:
#' With `on_error = "stop"` the first problem ends the call with an error
#' whose message is `"Reply {i}: {message}"` (for example
#' `"Reply 17: Failed to repair JSON: ..."`); the condition has the class
#' `"mendora_<kind>_error"` (kind `repair`, `validation`, `conversion` or
#' `argument`) and `"mendora_error"`, its field `index` holds `i` and its
#' field `field` the path of the value that failed (`NA` when the reply
#' failed as a whole). With `on_error = "na"` failed replies give `NA`
#' (text), `NULL` (objects) or, in a data frame, `NA` cells (see above), a
#' warning says how many replies had a problem, and [repair_problems()] lists
#' every problem; printed, a text or list result shows them as one line,
#' `"N problems: see repair_problems()"`. Without a schema, a string R cannot hold is a problem of its
#' reply in objects and data frames (JSON text holds it escaped). A schema
#' that cannot be built stops the call in both modes, with a
#' `"mendora_schema_error"`.
#'
#' @section Thorough repair under a schema:
#' With `repair = "thorough"` and a schema, a value that the schema would
#' refuse as written is read the way the schema makes plain, before it is
#' checked:
#' \itemize{
#'   \item an enum value that equals exactly one allowed value once blanks
#'     (spaces, tabs, line breaks) around it are dropped and ASCII letters
#'     are compared without case takes that value: `"Positive"` and
#'     `" neutral"` become `"positive"` and `"neutral"`. A value that equals
#'     two allowed values this way (`"a"` and `"A"`) stays refused;
#'   \item a single object where the schema asks for an array of objects is
#'     an array of that one object, so it gives one record (one row of a
#'     data frame under an array schema);
#'   \item a number written as text with blanks around it (`" 42 "`) reads
#'     as the number, as `"42"` does.
#' }
#' Values the schema accepts as written are never changed, and the standard
#' repair reads none of these.
#'
#' @section Threads and processes:
#' `threads` worker threads share the pure work (reading, repairing,
#' coercing, writing); only the calling thread makes R objects, so the result
#' is the same for any number of threads. The default is
#' `getOption("mendora.threads", 1L)`. More threads than the machine has
#' cores (as [parallel::detectCores()] counts them) only take turns, so
#' `threads` is cut to the cores available, with a message the first time in
#' a session. A batch can also be split across processes or machines (for
#' example with the mirai package); see the package README.
#'
#' @section Progress:
#' In an interactive session, a batch of more than 10,000 replies shows a
#' progress bar of the cli package (when cli is installed) once it has run
#' for a couple of seconds; cli's options, such as `cli.progress_show_after`,
#' apply. The batch then runs in consecutive chunks of replies and the
#' result, failures and their positions included, is the same as in one run.
#' Scripts, tests and knitr documents show no bar. `progress = FALSE`, or
#' `options(mendora.progress = FALSE)`, turns the bar off. A data frame
#' without a schema takes its columns from all the replies at once and shows
#' no bar.
#'
#' @param x A character vector of replies, of any length. Names are kept. A
#'   factor is read by its labels.
#' @param schema Optional: a schema definition or [MendoraSchemaBuilt]
#'   handle, as for [repair_json_str()]; an ellmer type (converted with
#'   [ellmer_schema()]); or a JSON Schema document (converted with
#'   [json_schema()]) given as one string of JSON text (a JSON object) or
#'   already parsed into R lists. A parsed list is taken for JSON Schema when it has a keyword
#'   only JSON Schema uses (`properties`, `$defs`, `$ref`, `anyOf`, `enum`,
#'   `const`, `title`, `description`, ...), a `required` list of names or a
#'   list of types, and nothing only a definition has (`fields`, `values`, a
#'   `TRUE`/`FALSE` `required`, the kinds `"enum"`, `"date"`, `"timestamp"`,
#'   `"any"`). Each is converted once per call.
#' @param as The result: `"text"` (a character vector of compact JSON, as
#'   [repair_json_str()] returns), `"objects"` (a list of the R objects
#'   `repair_json_str(..., return_objects = TRUE)` returns) or `"data.frame"`.
#' @param on_error `"stop"` to raise an error for the first failing reply,
#'   `"na"` to record failures and go on.
#' @param int64 How integers outside R's integer range become R values
#'   without a schema: `"double"`, `"string"` or `"bit64"`.
#' @param threads The number of threads the batch may use, at least 1.
#' @param repair `"thorough"` (the default) mends what the standard repair
#'   mends and more, for replies of language models, and under a schema reads
#'   the values described in "Thorough repair under a schema"; `"standard"`
#'   repairs as [repair_json_str()] does by default, byte for byte. See
#'   "Repair modes".
#' @param progress `TRUE` to show a progress bar on long batches in
#'   interactive sessions (see the section Progress), `FALSE` for none.
#' @return A character vector, a list or a data frame, as `as` asks. With
#'   `on_error = "na"` and failures, the result carries them for
#'   [repair_problems()].
#' @seealso [repair_problems()], [repair_json_str()] and the other
#'   single-call functions, [schema()]
#' @export
#' @examples
#' replies <- c(a = '{"name": "Ann", "age": 41,}', b = "{name: 'Bo', age: '7'}", c = NA)
#' repair_json(replies)
#' repair_json(replies, as = "objects")
#'
#' # A data frame column of replies to a typed data frame
#' people <- schema("object", fields = list(name = schema("string"), age = schema("integer")))
#' repair_json(replies, people, as = "data.frame")
#'
#' # Failures as data: only the cell that fails is NA
#' out <- repair_json(c('{"name": "Ann", "age": 1}', '{"name": "Bo", "age": "old"}'), people,
#'                    as = "data.frame", on_error = "na")
#' out
#' repair_problems(out)
#'
#' # The two repair modes on an unescaped quote inside a string
#' reply <- '{"note": "He said "hi" twice"}'
#' repair_json(reply)
#' repair_json(reply, repair = "standard")
repair_json <- function(x, schema = NULL, as = c("text", "objects", "data.frame"),
                        on_error = c("stop", "na"), int64 = c("double", "string", "bit64"),
                        threads = getOption("mendora.threads", 1L),
                        repair = c("thorough", "standard"), progress = getOption("mendora.progress", TRUE)) {
  # Checks by primitives first: most calls take the defaults and one thread.
  as <- if (missing(as)) "text" else batch_choice(as, batch_forms, "as")
  on_error <- if (missing(on_error)) "stop" else batch_choice(on_error, batch_on_error, "on_error")
  int64 <- if (missing(int64)) "double" else batch_choice(int64, batch_int64, "int64")
  repair <- if (missing(repair)) "thorough" else batch_choice(repair, batch_repairs, "repair")
  if (!(is.integer(threads) && length(threads) == 1L && !is.na(threads) && threads == 1L)) {
    threads <- batch_threads_within_cores(batch_threads(threads))
  }
  if (!is.logical(progress) || length(progress) != 1L || is.na(progress)) batch_progress_argument(progress)
  if (!is.character(x)) x <- batch_replies(x)
  if (!is.null(schema)) schema <- schema_argument(schema)

  long <- progress && length(x) > batch_progress_min_chunk
  out <- if (long && batch_shows_progress(progress, length(x), as, schema)) {
    batch_run_with_progress(x, schema, as, on_error == "stop", int64, threads, repair)
  } else {
    .Call(wrap__repair_json_batch, x, schema, as, on_error == "stop", int64, threads, repair)
  }
  value <- out[[1L]]
  # Most calls have no problem: the table is made only when there is one.
  if (length(out[[2L]])) return(batch_with_problems(value, out, x, schema, as, on_error))
  names <- names(x)
  if (is.null(names)) value else batch_names(value, names, as)
}

# The end of a call with problems: the call's own failure, the first failing
# reply under on_error = "stop", or the value carrying its problems.
batch_with_problems <- function(value, out, x, schema, as, on_error) {
  problems <- batch_problems(out[[2L]], out[[3L]], out[[4L]], out[[5L]])
  if (is.na(problems$index[1L])) {
    if (out[[4L]][1L] == "schema") schema_refusal_with_hint(schema)
    batch_stop(problems$message[1L], out[[4L]][1L])
  }
  if (on_error == "stop") {
    i <- problems$index[1L]
    batch_stop(paste0("Reply ", i, ": ", problems$message[1L]), out[[4L]][1L], index = i,
               field = problems$field[1L])
  }
  value <- batch_names(value, names(x), as)
  attr(value, "problems") <- if (as == "data.frame") problems else problems_attribute(problems)
  warning(batch_warning_message(length(unique(problems$index)), length(x)), call. = FALSE)
  value
}

#' Replies that failed in a batch
#'
#' The failures [repair_json()] recorded with `on_error = "na"`, in the
#' spirit of `readr::problems()`.
#'
#' @param x A result of [repair_json()].
#' @return A data frame with one row per problem, in the order of `x` and,
#'   within a reply, of its rows and the schema's fields: `index` (the
#'   reply's position in `x`), `field` (the path of the value that failed,
#'   1-based as in R: `"reviewer.reviews"`, `"tags[3]"`, `"[2].id"` for a
#'   field of the second record of a reply that is an array; `NA` when the
#'   reply failed as a whole), `message` (the message of that failure) and
#'   `class` (the condition class of that failure, such as
#'   `"mendora_repair_error"`). It has no rows when every reply succeeded.
#' @seealso [repair_json()]
#' @export
#' @examples
#' replies <- c('{"id": 1}', "Sorry, I cannot answer that.", '{"id": "x"}')
#' out <- repair_json(replies, schema("object", fields = list(id = schema("integer"))),
#'                    on_error = "na")
#' repair_problems(out)
#'
#' # Every reply repaired: no rows
#' repair_problems(repair_json(c("[1, 2", "{a: 1,}")))
repair_problems <- function(x) {
  problems <- attr(x, "problems", exact = TRUE)
  if (is.null(problems)) {
    problems <- batch_problems(integer(0), character(0), character(0), character(0))
  }
  class(problems) <- "data.frame"
  problems
}

# One row per problem; index is the reply's position in x, field the path of
# the value within it (NA when the reply failed as a whole).
batch_problems <- function(index, message, kind, field) {
  data.frame(
    index = as.integer(index),
    field = field,
    message = message,
    class = if (length(kind)) sprintf("mendora_%s_error", kind) else character(0),
    stringsAsFactors = FALSE
  )
}

batch_stop <- function(message, kind, index = NULL, field = NULL) {
  if (is.null(index)) {
    mendora_stop(kind, message)
  } else {
    mendora_stop(kind, message, index = index, field = field)
  }
}

batch_argument_error <- function(message) {
  batch_stop(message, "argument")
}

# match.arg()'s own message names its first argument "arg"; these name the
# argument the user gave.
batch_choice <- function(value, choices, name) {
  if (identical(value, choices)) return(choices[1L])
  if (is.character(value) && length(value) == 1L && !is.na(value) && any(value == choices)) {
    return(value)
  }
  batch_argument_error(sprintf(
    "`%s` must be one of %s.", name, paste0("\"", choices, "\"", collapse = ", ")
  ))
}

batch_threads <- function(threads) {
  if (identical(threads, 1L)) return(threads)
  ok <- is.numeric(threads) && length(threads) == 1L && !is.na(threads) &&
    threads >= 1 && threads == trunc(threads) && threads <= .Machine$integer.max
  if (!ok) batch_argument_error("`threads` must be a single whole number of at least 1.")
  as.integer(threads)
}

batch_replies <- function(x) {
  # A column read in as all NA is logical; it holds no reply either way. A
  # factor (a column read with stringsAsFactors) holds its replies as labels.
  if ((is.logical(x) && all(is.na(x))) || is.factor(x)) {
    x <- structure(as.character(x), names = names(x))
  }
  if (!is.character(x)) {
    batch_argument_error(sprintf(
      "`x` must be a character vector, not %s.", class(x)[1L]
    ))
  }
  x
}

batch_names <- function(value, names, as) {
  if (is.null(names) || is.null(value)) return(value)
  if (as != "data.frame") {
    names(value) <- names
  } else if (nrow(value) == length(names) && !anyNA(names) && all(nzchar(names)) &&
             !anyDuplicated(names) && !(".reply" %in% names(value))) {
    row.names(value) <- names
  }
  value
}

batch_warning_message <- function(failed, total) {
  sprintf(
    "%d of %d %s failed; see repair_problems().", failed, total,
    if (total == 1L) "reply" else "replies"
  )
}
