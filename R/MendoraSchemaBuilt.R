# The help page of built-schema handles, written for their users around the
# texts the wrapper generator writes, and their printing and formatting: both
# show the schema's display text.

#' @title Build a schema once and reuse it
#'
#' @description
#' A `MendoraSchemaBuilt` handle is a schema definition that has been checked
#' and built once. A call given the handle as its `schema` returns what it
#' returns for the definition list, without checking and building the
#' definition again, which counts when one schema serves many single calls.
#' The handle is never changed by the calls that use it.
#'
#' `MendoraSchemaBuilt$new(robj)` builds a handle from a definition `robj`,
#' a list as [schema()] or [json_schema()] writes it. An invalid definition
#' is refused with `Invalid schema: ...`, as a `mendora_schema_error` (see
#' [mendora_error]). `format()` on a handle (or `handle$format()`) gives
#' the schema's display text: its nodes with their kinds, required marks and
#' defaults, each array or object field's block starting on the line after
#' the field's name. `print()` shows the same text with each block's opening
#' bracket on its field's line.
#'
#' @section What survives saveRDS, and workers:
#' A handle is an external pointer to the schema built in this R process. It
#' does not survive serialisation: saved with [saveRDS()] or in a workspace
#' and read back, or sent to a `parallel`, `future` or `mirai` worker, it
#' arrives with a null address. Such a dead handle is taken by the repair
#' functions for a definition, and they fail with
#' `Invalid schema: Schema must be a list`; its `format()` method fails with
#' `expected non-null pointer in externalptr, instead <pointer: 0x0>` (a
#' `mendora_argument_error`). Save or send the definition list instead, and
#' build a handle again where it is used.
#'
#' @param x A `MendoraSchemaBuilt` handle.
#' @param ... Ignored.
#' @seealso [schema()] and [json_schema()] to write definitions.
#' @examples
#' person <- MendoraSchemaBuilt$new(schema("object", fields = list(
#'   name = schema("string", required = TRUE),
#'   age = schema("integer")
#' )))
#' person
#' format(person)
#' for (reply in c("{name: 'Ann', age: '41'}", "{'age': 7}")) {
#'   print(repair_json_str(reply, schema = person))
#' }
#'
#' # A handle read back from saveRDS() is dead: keep the definition instead
#' path <- tempfile(fileext = ".rds")
#' saveRDS(person, path)
#' dead <- readRDS(path)
#' try(repair_json_str("{name: 'Ann'}", schema = dead))
#' unlink(path)
#' @name MendoraSchemaBuilt
#' @docType class
#' @format NULL
#' @usage NULL
NULL


#' @rdname MendoraSchemaBuilt
#' @export
format.MendoraSchemaBuilt <- function(x, ...) {
  x$format()
}

#' @rdname MendoraSchemaBuilt
#' @export
print.MendoraSchemaBuilt <- function(x, ...) {
  cat(schema_display_for_print(x$format()), "\n", sep = "")
  invisible(x)
}
