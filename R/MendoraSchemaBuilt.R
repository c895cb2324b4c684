# The help page of built-schema handles beyond what the wrapper generator
# writes, and their printing and formatting: both show the schema's display
# text.

#' @details
#' `print()` and `format()` on a handle show the schema's display text: its
#' nodes with their kinds, required marks and defaults.
#'
#' @section Parallel workers:
#' A handle is an external pointer to the schema built in this R process. It
#' does not survive serialisation: sent to a `parallel`, `future` or `mirai`
#' worker, saved with [saveRDS()] or in a workspace, it arrives with a null
#' address, and a repair function given it fails with
#' `Invalid schema: Schema must be a list` (its `format()` method fails too).
#' Send the definition list to workers instead, and use it as it is or build
#' a handle in each worker.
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
  cat(x$format(), "\n", sep = "")
  invisible(x)
}
