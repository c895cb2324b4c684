# The package's help page, the loading of its library, and the parts of the
# repair functions' and the class's help pages that the wrapper generator
# does not write.

#' mendora: Repair Malformed JSON from Language Models
#'
#' mendora repairs the almost-JSON that large language models write: prose
#' and Markdown code fences around the payload, comments, single or missing
#' quotes, unquoted keys, missing and trailing commas, unclosed brackets,
#' bare words such as `True` or `None`, and (in the thorough mode) quotes and
#' line breaks inside strings, placeholders and more. It returns compact JSON
#' text, R objects or typed data frames, optionally checked and converted
#' against a schema, dates and date-times included. Start with
#' [repair_json()].
#'
#' @section Functions:
#' \describe{
#'   \item{[repair_json()]}{Repair one reply or a whole vector of them, as
#'     text, R objects or a typed data frame; thorough repair by default.}
#'   \item{[repair_problems()]}{The replies that failed in a batch.}
#'   \item{[repair_json_str()], [repair_json_file()], [repair_json_raw()],
#'     [repair_json_conn()]}{Repair one JSON text from a string, a file, raw
#'     bytes or a connection; standard repair by default, with results fixed
#'     byte for byte.}
#'   \item{[schema()]}{Write a schema definition.}
#'   \item{[json_schema()], [ellmer_schema()]}{Convert a JSON Schema document
#'     or an ellmer type specification into a schema definition.}
#'   \item{[MendoraSchemaBuilt]}{Build a definition once and reuse it.}
#'   \item{[mendora_error]}{The classes of the package's errors.}
#' }
#'
#' @section Repair modes:
#' `"thorough"` ([repair_json()]'s default) is meant for replies of language
#' models: it mends damage the standard mode refuses or misreads, fails on a
#' reply that holds no JSON value, and always writes strict JSON.
#' `"standard"` (the single-call functions' default) gives results fixed
#' byte for byte from one release to the next and is faster on damaged text.
#' Every repair function takes a `repair` argument to choose.
#'
#' @section What is repaired and what is not:
#' Only the first JSON value of a reply is kept: text after it is dropped. In
#' the standard mode a raw line break inside a string is not repaired: such a
#' text fails with a `Failed to repair JSON:` error. Object keys come back in
#' ascending byte order, in the JSON text as in the R lists made without a
#' schema. Valid JSON is read strictly, not repaired, and written back
#' compactly with the same values (numbers in one canonical form: `1e3` as
#' `1000.0`).
#'
#' @keywords internal
#' @useDynLib mendora, .registration = TRUE
"_PACKAGE"

#' @rdname repair_json_str
#' @details
#' The text is cut down to its payload (prose and a Markdown code fence around
#' it are dropped) and repaired; only the first JSON value is kept. In the
#' standard mode (the default) a raw line break inside a string is not
#' repaired and ends the call with an error; `repair = "thorough"` mends it
#' and more, as [repair_json()] does by default.
#' Without a schema, `return_objects = TRUE` gives `NULL`, logical, integer,
#' double and character vectors for scalars and arrays of one scalar type,
#' and lists otherwise; object members come in ascending key order. With a
#' schema (a definition list, as [schema()] and [json_schema()] make, or a
#' [MendoraSchemaBuilt] handle), the value is checked and converted: the
#' schema's types, `Date` and `POSIXct` values, required fields filled in
#' with their defaults. `int64` then has no effect.
#'
#' @section Field order:
#' R objects made under a schema list an object's fields in the schema's
#' order. JSON text always lists the keys of every object in ascending byte
#' order, with a schema or without: `repair_json_str('{b: 1, a: 2}', schema
#' = schema("object", fields = list(b = schema("integer"), a =
#' schema("integer"))))` gives `{"a":2,"b":1}`.
#'
#' @section The ensure_ascii argument:
#' `ensure_ascii` is accepted, and must be `TRUE` or `FALSE`, but the result
#' never depends on it: non-ASCII characters are written as they are, UTF-8
#' in a string marked as UTF-8, whichever value is given. The same holds for
#' [repair_json_file()], [repair_json_raw()] and [repair_json_conn()].
#'
#' @section Errors:
#' Every failure is a condition of a class that tells its kind, such as
#' `mendora_repair_error` for a text that cannot be repaired; see
#' [mendora_error].
#'
#' @section Parallel workers:
#' The repair functions keep no state between calls, so they can run on
#' `parallel`, `future` or `mirai` workers, or on Spark executors through
#' `sparklyr`, as they are. Pass a schema to workers as its definition list;
#' a [MendoraSchemaBuilt] handle is an external pointer and arrives in
#' another process empty, where it fails with
#' `Invalid schema: Schema must be a list`. Build a handle in each worker
#' instead, if the definition is large enough for that to matter.
#' @name repair_json_str
NULL

#' @rdname repair_json_file
#' @details
#' The file is read as UTF-8 text; a path with a leading `~` is not expanded.
#' To read a compressed file, a URL or a file in another encoding, use
#' [repair_json_conn()].
#' @name repair_json_file
NULL

#' @rdname repair_json_raw
#' @details
#' The bytes are decoded as UTF-8; invalid UTF-8 is refused.
#' @name repair_json_raw
NULL
