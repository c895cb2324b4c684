# The `schema` argument of repair_json() in every form users have at hand: a
# definition or handle as they are, an ellmer type or a JSON Schema (text or
# parsed) converted once, so that nobody needs to know the converters.

# Names that a JSON Schema node uses and a definition never does.
json_schema_marks <- c(
  "properties", "$defs", "definitions", "$schema", "$id", "$ref", "anyOf", "oneOf", "allOf",
  "enum", "const", "additionalProperties", "nullable", "title", "description"
)
# Names and kinds that only a definition uses.
definition_marks <- c("fields", "values")
definition_only_kinds <- c("enum", "date", "timestamp", "any")

schema_argument <- function(schema) {
  if (base::is.null(schema)) return(NULL)
  if (base::inherits(schema, "ellmer::Type")) return(ellmer_schema(schema))
  # A document is an object; any other string is left to the definition's
  # checks, which name what a schema must be.
  if (base::is.character(schema) && base::length(schema) == 1L && !base::is.na(schema) &&
      base::grepl("^[[:space:]]*[{]", schema)) {
    return(json_schema(schema))
  }
  if (looks_like_json_schema(schema)) return(json_schema(schema))
  schema
}

# A parsed JSON Schema (for example from jsonlite::fromJSON()) and a
# definition are both named lists with a `type`. A list is taken for JSON
# Schema only when it carries a mark of JSON Schema and none of a
# definition: anything else is left to the definition's own checks.
looks_like_json_schema <- function(x) {
  if (!base::is.list(x) || base::is.object(x) || base::is.null(base::names(x))) return(FALSE)
  keys <- base::names(x)
  type <- x[["type"]]
  required <- x[["required"]]
  if (base::any(keys %in% definition_marks)) return(FALSE)
  if (base::is.character(type) && base::length(type) == 1L && type %in% definition_only_kinds) return(FALSE)
  if (base::is.logical(required)) return(FALSE)
  base::any(keys %in% json_schema_marks) ||
    (base::is.character(required) || base::is.list(required)) ||
    base::is.list(type) || (base::is.character(type) && base::length(type) > 1L)
}
