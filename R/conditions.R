# The package's error conditions. Every failure, whether the library or the
# package's R code finds it, is signalled as a condition of the classes
# c("mendora_<kind>_error", "mendora_error", "error", "condition") with no
# call, so that callers can catch a kind of failure by class.

mendora_error_kinds <- c("argument", "repair", "file", "schema", "validation", "conversion", "internal")

# Signals a mendora error of `kind` with the message text as it is; further
# named arguments become fields of the condition (such as `path`).
mendora_stop <- function(kind, message, ...) {
  if (!base::is.element(kind, mendora_error_kinds)) {
    base::stop("unknown mendora error kind: ", kind, call. = FALSE)
  }
  classes <- base::c(base::paste0("mendora_", kind, "_error"), "mendora_error", "error", "condition")
  base::stop(base::structure(base::list(message = message, call = NULL, ...), class = classes))
}

#' Errors of mendora and how to catch them
#'
#' Every error that mendora raises is a condition with the classes
#' `c("mendora_<kind>_error", "mendora_error", "error", "condition")` and no
#' call. [conditionMessage()] gives the message as documented for each
#' function; the class tells the kind of failure without reading the message,
#' and some conditions carry fields with details.
#'
#' @section Classes:
#' \describe{
#'   \item{`mendora_argument_error`}{An argument was refused: a wrong type,
#'     `NA`, a length other than one, a string that is not valid UTF-8, an
#'     empty raw vector, something that is not a connection, or a
#'     [MendoraSchemaBuilt] method called on something that is not a live
#'     handle.}
#'   \item{`mendora_repair_error`}{The text cannot be repaired (`Failed to
#'     repair JSON: ...`), its bytes are not valid UTF-8, or a connection's
#'     text cannot be decoded. When the final read of the repaired text
#'     failed, the fields `line` and `column` give its position in the
#'     repaired text.}
#'   \item{`mendora_file_error`}{A file cannot be read: it does not exist, it
#'     is a directory, permission is denied, or reading it failed. The field
#'     `path` holds the path as given. Errors of [repair_json_file()] about
#'     the file's content are `mendora_repair_error`s that carry `path` too.}
#'   \item{`mendora_schema_error`}{A schema definition is invalid: `Invalid
#'     schema: ...` from the repair functions and [MendoraSchemaBuilt], and
#'     the refusals of [schema()] and [json_schema()].}
#'   \item{`mendora_validation_error`}{The repaired value does not fit the
#'     schema (`Schema validation failed: ...`), dates and date-times that
#'     cannot be read included.}
#'   \item{`mendora_conversion_error`}{A value that R cannot hold: a string
#'     with a NUL character or longer than an R string can be.}
#'   \item{`mendora_internal_error`}{A failure inside mendora itself; please
#'     report it.}
#' }
#'
#' Errors that R itself raises while mendora works, such as running out of
#' memory or an interrupt, keep R's own classes.
#'
#' @section Hints:
#' Some refusals recognise what the input most likely is and name the way
#' forward: an ellmer type or a JSON Schema text given as `schema` (convert it
#' with [ellmer_schema()] or [json_schema()]), a gzip, bzip2 or xz compressed
#' file or raw vector, or a zip archive (read it through [gzfile()] and
#' [repair_json_conn()], or [memDecompress()]). The message then has a second
#' line with that advice, which the condition's field `hint` holds alone; the
#' first line is the message the call gives without it.
#'
#' @name mendora_error
#' @examples
#' reply <- "{\"name\": \"Ann\", \"note\": \"two\nlines\"}"
#' tryCatch(
#'   repair_json_str(reply),
#'   mendora_repair_error = function(e) {
#'     message("not repairable, line ", e$line, ": ", conditionMessage(e))
#'     NULL
#'   }
#' )
#'
#' # One handler for every kind
#' tryCatch(repair_json_file("no/such/file.json"), mendora_error = function(e) class(e)[1])
#'
#' # A schema in another language: the hint names the function that reads it
#' e <- tryCatch(repair_json_str("{}", schema = '{"type": "object"}'), mendora_error = identity)
#' e$hint
#'
#' # Refusals of the schema and of the value differ in class
#' definition <- schema("object", fields = list(age = schema("integer")))
#' tryCatch(
#'   repair_json_str("{age: 'forty'}", schema = definition),
#'   mendora_schema_error = function(e) "fix the schema",
#'   mendora_validation_error = function(e) "ask the model again"
#' )
NULL

# The batch reports a refused schema definition as a message only. Building
# a handle from the same definition is refused with the same message, plus
# the hint the single-call functions give (an ellmer type or JSON Schema text
# passed as a definition): raising that refusal points the batch's user the
# same way. Returns when the handle builds, which the batch's own refusal
# then reports.
schema_refusal_with_hint <- function(schema) {
  MendoraSchemaBuilt$new(schema)
  base::invisible(NULL)
}
