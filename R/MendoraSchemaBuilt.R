# Printing and formatting of built-schema handles: both show the schema's
# display text.

#' @export
format.MendoraSchemaBuilt <- function(x, ...) {
  x$format()
}

#' @export
print.MendoraSchemaBuilt <- function(x, ...) {
  cat(x$format(), "\n", sep = "")
  invisible(x)
}
