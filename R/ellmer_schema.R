# ellmer_schema(): the type specifications R users write for ellmer's
# structured output, turned into mendora schema definitions so that one
# declaration serves both the request to the model and the repair of its
# reply.

#' Convert an ellmer type specification to a schema definition
#'
#' `ellmer_schema()` turns a type written with the ellmer package's
#' `type_*()` functions into a mendora schema definition, the same list that
#' [schema()] writes. Pass the result as the `schema` argument of the repair
#' functions or build a [MendoraSchemaBuilt] handle from it; the ellmer type
#' itself is not accepted there.
#'
#' @section What is mapped:
#' \describe{
#'   \item{`type_string()`, `type_integer()`, `type_number()`,
#'     `type_boolean()`}{The kinds `"string"`, `"integer"`, `"number"` and
#'     `"boolean"`.}
#'   \item{`type_enum(values)`}{The kind `"enum"` with the same values.}
#'   \item{`type_array(items)`}{The kind `"array"` with `items` converted.}
#'   \item{`type_object(...)`}{The kind `"object"` with a field for each
#'     property, in the same order.}
#' }
#' Every type's `required` becomes the definition's `required`: ellmer's
#' types are required unless written with `required = FALSE`, and a field
#' declared optional is not required. Descriptions are ignored. Other ellmer
#' types (`type_from_schema()`, `type_ignore()`) have no counterpart and are
#' refused with a `mendora_schema_error` naming where they stand; a value
#' that is not an ellmer type is refused with a `mendora_argument_error`.
#'
#' @param type An ellmer type, such as `ellmer::type_object()`.
#' @return A schema definition: a nested list as [schema()] writes it.
#' @seealso [schema()], [json_schema()], [MendoraSchemaBuilt].
#' @export
#' @examples
#' if (requireNamespace("ellmer", quietly = TRUE)) {
#'   person <- ellmer::type_object(
#'     "A person mentioned in the text",
#'     name = ellmer::type_string("Full name"),
#'     age = ellmer::type_integer(required = FALSE),
#'     role = ellmer::type_enum(c("author", "editor")),
#'     tags = ellmer::type_array(ellmer::type_string())
#'   )
#'   definition <- ellmer_schema(person)
#'   reply <- "{name: 'Ann', role: 'editor', tags: ['a', 'b',]}"
#'   str(repair_json_str(reply, schema = definition, return_objects = TRUE))
#' }
ellmer_schema <- function(type) {
  if (!base::inherits(type, "ellmer::Type")) {
    mendora_stop("argument", ellmer_messages$not_a_type)
  }
  if (!base::requireNamespace("S7", quietly = TRUE)) {
    mendora_stop("argument", ellmer_messages$no_s7)
  }
  convert_ellmer_type(type, "type")
}

ellmer_messages <- list(
  not_a_type = "'type' must be an ellmer type, such as ellmer::type_object() or ellmer::type_string()",
  no_s7 = "ellmer_schema() needs the S7 package, which ellmer uses for its types",
  no_counterpart = "%s is an ellmer type of class '%s', which has no counterpart in a mendora schema",
  basic_unknown = "%s has the ellmer type '%s', which has no counterpart in a mendora schema"
)

ellmer_basic_kinds <- c("string", "integer", "number", "boolean")

# `where` names the type's place for messages: type, type$address$city,
# type$tags$items, ...
convert_ellmer_type <- function(type, where) {
  property <- function(name) S7::prop(type, name)
  required <- base::isTRUE(property("required"))
  if (base::inherits(type, "ellmer::TypeBasic")) {
    kind <- property("type")
    if (!base::is.element(kind, ellmer_basic_kinds)) {
      mendora_stop("schema", base::sprintf(ellmer_messages$basic_unknown, where, kind))
    }
    return(schema(kind, required = required))
  }
  if (base::inherits(type, "ellmer::TypeEnum")) {
    return(schema("enum", required = required, values = property("values")))
  }
  if (base::inherits(type, "ellmer::TypeArray")) {
    items <- convert_ellmer_type(property("items"), base::paste0(where, "$items"))
    return(schema("array", required = required, items = items))
  }
  if (base::inherits(type, "ellmer::TypeObject")) {
    properties <- property("properties")
    fields <- base::lapply(base::names(properties), function(name) {
      convert_ellmer_type(properties[[name]], base::paste0(where, "$", name))
    })
    base::names(fields) <- base::names(properties)
    return(schema("object", required = required, fields = fields))
  }
  mendora_stop("schema", base::sprintf(ellmer_messages$no_counterpart, where, base::class(type)[1]))
}
