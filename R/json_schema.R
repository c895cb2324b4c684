# json_schema(): the JSON Schema documents written for model APIs, turned
# into mendora definitions, with every construct that has no counterpart
# refused by name and place rather than silently weakened.

# Keywords that change which values a schema accepts in a way a mendora node
# cannot express, with the reason given when one is met.
json_schema_refused <- c(
  "$ref" = "references are not followed; write the referenced schema in its place",
  "$dynamicRef" = "references are not followed; write the referenced schema in its place",
  "$recursiveRef" = "references are not followed; write the referenced schema in its place",
  allOf = "a node has one type; combined schemas have no counterpart",
  anyOf = "a node has one type; the only union understood is one schema with {\"type\": \"null\"}",
  oneOf = "a node has one type; the only union understood is one schema with {\"type\": \"null\"}",
  not = "negated schemas have no counterpart",
  "if" = "conditional schemas have no counterpart",
  then = "conditional schemas have no counterpart",
  "else" = "conditional schemas have no counterpart",
  patternProperties = "object fields must be named in 'properties'",
  propertyNames = "object fields must be named in 'properties'",
  dependentSchemas = "object fields must be named in 'properties'",
  dependentRequired = "object fields must be named in 'properties'",
  dependencies = "object fields must be named in 'properties'",
  prefixItems = "an array has one 'items' schema for all its elements",
  additionalItems = "an array has one 'items' schema for all its elements",
  unevaluatedItems = "an array has one 'items' schema for all its elements",
  contains = "an array has one 'items' schema for all its elements"
)

json_schema_types <- c("string", "integer", "number", "boolean", "array", "object", "null")

# Text with an offset or a Z first, so that a zone-less pattern, which reads
# any trailing offset as nothing, cannot misplace an instant.
json_schema_datetime_formats <- c("%Y-%m-%dT%H:%M:%OSZ", "%Y-%m-%dT%H:%M:%OS%z")

# Every message of json_schema(): "JSON Schema at '{path}' " followed by
# one of these sprintf() templates.
json_schema_messages <- list(
  false_schema = "is false, which accepts no value",
  not_object = "must be an object",
  type_union = "has the type list [%s]; a node has one type besides \"null\"",
  unsupported = "uses '%s', which is not supported: %s",
  items_array = "uses 'items' as an array, which is not supported: %s",
  map_schema = "uses a schema as '%s', which is not supported: %s",
  type_malformed = "has a 'type' that is neither a string nor an array of strings",
  type_unknown = "has the unknown type \"%s\"",
  enum_not_string = "has '%s' holding %s; mendora enums hold strings only",
  enum_empty = "has '%s' with no value besides null",
  enum_type = "has string enum values under the type \"%s\"",
  not_usable = "cannot be used: %s",
  properties_malformed = "has 'properties' that are not an object",
  required_malformed = "has a 'required' that is not an array of strings",
  required_unknown = "lists '%s' in 'required', which is not among its properties",
  datetime_default = "has the default \"%s\", which is no date-time with a zone"
)
json_schema_input_message <- "'x' must be JSON Schema text or a parsed JSON Schema document"

json_schema_refuse <- function(path, key, ...) {
  what <- sprintf(json_schema_messages[[key]], ...)
  mendora_stop("schema", sprintf("JSON Schema at '%s' %s", path, what))
}

#' Convert a JSON Schema document to a schema definition
#'
#' `json_schema()` turns a JSON Schema document, such as one written for a
#' model API's structured output, into a mendora schema definition, so that
#' the same schema checks and types the replies in R.
#'
#' @section What is mapped:
#' \describe{
#'   \item{`type`}{`"string"`, `"integer"`, `"number"`, `"boolean"`,
#'     `"array"` and `"object"` become the kinds of those names. A node
#'     without `type` is an object when it has `properties`, an array when it
#'     has `items`, an enum when it has `enum`, and `"any"` otherwise; so is
#'     the empty schema `{}`, `true`, and `"null"` alone.}
#'   \item{null}{A type list with `"null"`, such as `["string", "null"]`,
#'     `"nullable": true`, a `null` among the `enum` values, and an `anyOf`
#'     (or `oneOf`) of one schema and `{"type": "null"}`, give the non-null
#'     kind, not required: a null value becomes `NULL`.}
#'   \item{`properties`, `required`}{The properties become the `fields` of an
#'     object, those listed in `required` (and not nullable) required. An
#'     object without `properties` becomes `"any"`, so that its members are
#'     kept, unless `additionalProperties` is `false`.}
#'   \item{`items`}{The element schema of an array; elements are required
#'     unless their schema is nullable. An array without `items` holds
#'     `"any"` elements.}
#'   \item{`enum`, `const`}{An enum of the strings given; `const` is an enum of
#'     one string.}
#'   \item{`format`}{On a string, `"date"` gives a `"date"` node (read with
#'     `"%Y-%m-%d"`) and `"date-time"` a `"timestamp"` node in UTC, read with
#'     `"%Y-%m-%dT%H:%M:%OSZ"` and then `"%Y-%m-%dT%H:%M:%OS%z"`.
#'     A date-time without `Z` or an offset is refused rather than read at the
#'     wrong instant; whether an offset written as `+02:00` (rather than
#'     `+0200`) is read depends on the R version's [strptime()]. Add
#'     `"iso8601"` to the node's `format` to accept times without a zone. Other
#'     formats (email, uri, uuid, ...) leave a plain string.}
#'   \item{`default`}{The default of an integer, number, string, boolean, enum,
#'     date or date-time node, checked as [schema()] checks it; a date-time
#'     default is read with the patterns above. Defaults of arrays, objects and
#'     untyped nodes are dropped, since mendora keeps none for them.}
#' }
#' Annotations (`title`, `description`, `examples`, `$schema`, `$defs`, ...),
#' checks that mendora does not make (`minimum`, `maxLength`, `pattern`,
#' `minItems`, `additionalProperties`, ...) and unknown keywords are ignored.
#' Members that the properties do not name are dropped from the result.
#'
#' @section What is refused:
#' With an error naming the keyword and its place as a JSON Pointer (such as
#' `#/properties/pet`): `$ref` (write the referenced schema in its place),
#' `allOf`, `anyOf` and `oneOf` other than the null union, `not`,
#' `if`/`then`/`else`, `patternProperties`, `propertyNames`,
#' `dependentSchemas`, `dependentRequired`, a schema as
#' `additionalProperties`, `prefixItems`, `items` given as an array,
#' `additionalItems`, `contains`, a type list with two types besides
#' `"null"`, an unknown type, a `required` name that is not a property, the
#' schema `false`, and an `enum` or `const` holding numbers, booleans or
#' other non-string values (convert them to strings, or use the integer or
#' number kind).
#'
#' @section Field order:
#' A document given as text is read with this package's own reader, which
#' returns the members of every JSON object in ascending key order: the
#' fields, and so the R lists returned under the schema, come in alphabetical
#' order, not in the order of the document. To keep the document's order,
#' pass a list parsed by a reader that keeps it, such as
#' `jsonlite::fromJSON(text, simplifyVector = FALSE)`.
#'
#' @param x A JSON Schema document: JSON text (a character vector, whose
#'   elements are joined with line breaks, as from [readLines()]) or the
#'   document already parsed into R lists.
#' @return A schema definition, as [schema()] makes it: a plain list for the
#'   `schema` argument of the repair functions or for
#'   [`MendoraSchemaBuilt$new()`][MendoraSchemaBuilt].
#' @seealso [schema()], [MendoraSchemaBuilt], [repair_json_str()].
#' @export
#' @examples
#' document <- '{
#'   "type": "object",
#'   "properties": {
#'     "name": {"type": "string"},
#'     "age": {"type": ["integer", "null"]},
#'     "status": {"enum": ["active", "inactive"], "default": "active"},
#'     "born": {"type": "string", "format": "date"},
#'     "tags": {"type": "array", "items": {"type": "string"}}
#'   },
#'   "required": ["name", "status"],
#'   "additionalProperties": false
#' }'
#' definition <- json_schema(document)
#' str(definition, max.level = 2)
#'
#' reply <- "```json\n{name: 'Ann', age: null, born: '1983-03-15', tags: ['a', 'b'],}\n```"
#' str(repair_json_str(reply, schema = definition, return_objects = TRUE))
#'
#' try(json_schema('{"type": "object", "properties": {"pet": {"$ref": "#/$defs/Pet"}}}'))
json_schema <- function(x) {
  document <- read_json_schema_document(x)
  convert_json_schema_node(document, "#")$definition
}

read_json_schema_document <- function(x) {
  if (is.character(x)) {
    if (length(x) == 0L || anyNA(x)) {
      mendora_stop("argument", json_schema_input_message)
    }
    return(repair_json_str(paste(x, collapse = "\n"), return_objects = TRUE))
  }
  x
}

# Returns the node's definition (required FALSE; the parent decides) and
# whether the node admits null.
convert_json_schema_node <- function(node, path) {
  if (isTRUE(node)) {
    return(list(definition = schema("any"), nullable = TRUE))
  }
  if (isFALSE(node)) {
    json_schema_refuse(path, "false_schema")
  }
  if (!is_json_object(node)) {
    json_schema_refuse(path, "not_object")
  }
  nullable <- isTRUE(node[["nullable"]])
  for (keyword in c("anyOf", "oneOf")) {
    if (!is.null(node[[keyword]])) {
      node <- merge_null_union(node, keyword, path)
      nullable <- TRUE
    }
  }
  refuse_unsupported_keywords(node, path)

  types <- node_types(node, path)
  nullable <- nullable || "null" %in% types
  types <- setdiff(types, "null")
  if (length(types) > 1L) {
    json_schema_refuse(path, "type_union", paste0("\"", types, "\"", collapse = ", "))
  }

  enum <- node_enum(node, path)
  nullable <- nullable || enum$has_null
  kind <- node_kind(node, types, enum, path)
  definition <- switch(kind,
    enum = node_schema(path, "enum", node[["default"]], values = enum$values),
    object = object_node(node, path),
    array = array_node(node, path),
    date = node_schema(path, "date", node[["default"]]),
    timestamp = timestamp_node(node, path),
    any = schema("any"),
    node_schema(path, kind, node[["default"]])
  )
  list(definition = definition, nullable = nullable)
}

is_json_object <- function(x) {
  is.list(x) && !is.object(x) &&
    (length(x) == 0L || (!is.null(names(x)) && !anyNA(names(x)) && all(names(x) != "")))
}

refuse_unsupported_keywords <- function(node, path) {
  for (keyword in intersect(names(node), names(json_schema_refused))) {
    json_schema_refuse(path, "unsupported", keyword, json_schema_refused[[keyword]])
  }
  items <- node[["items"]]
  if (!is.null(items) && is.list(items) && length(items) > 0L && is.null(names(items))) {
    json_schema_refuse(path, "items_array", json_schema_refused[["prefixItems"]])
  }
  for (keyword in c("additionalProperties", "unevaluatedProperties")) {
    value <- node[[keyword]]
    if (is.list(value) && length(value) > 0L) {
      json_schema_refuse(path, "map_schema", keyword, json_schema_refused[["patternProperties"]])
    }
  }
}

# anyOf/oneOf of one schema and {"type": "null"}: the schema, with the
# node's own keywords (a default, a description) laid over it.
merge_null_union <- function(node, keyword, path) {
  branches <- node[[keyword]]
  is_null_branch <- function(b) is_json_object(b) && identical(unlist(b[["type"]]), "null")
  if (!is.list(branches) || !is.null(names(branches)) || length(branches) != 2L ||
      sum(vapply(branches, is_null_branch, logical(1))) != 1L) {
    json_schema_refuse(path, "unsupported", keyword, json_schema_refused[[keyword]])
  }
  other <- branches[[which(!vapply(branches, is_null_branch, logical(1)))]]
  if (!is_json_object(other)) {
    json_schema_refuse(sprintf("%s/%s", path, keyword), "not_object")
  }
  own <- node[setdiff(names(node), keyword)]
  own <- own[!vapply(own, is.null, logical(1))]
  other[names(own)] <- own
  other
}

node_types <- function(node, path) {
  types <- node[["type"]]
  if (is.null(types)) return(character(0))
  if (is.list(types)) types <- unlist(types)
  if (!is.character(types) || length(types) == 0L || anyNA(types)) {
    json_schema_refuse(path, "type_malformed")
  }
  unknown <- setdiff(types, json_schema_types)
  if (length(unknown) > 0L) {
    json_schema_refuse(path, "type_unknown", unknown[[1]])
  }
  types
}

# The allowed strings of an enum or const, and whether null is among them.
node_enum <- function(node, path) {
  if (!is.null(node[["enum"]])) {
    keyword <- "enum"
    values <- as.list(node[["enum"]])
  } else if ("const" %in% names(node)) {
    keyword <- "const"
    values <- list(node[["const"]])
  } else {
    return(list(values = NULL, has_null = FALSE))
  }
  has_null <- any(vapply(values, is.null, logical(1)))
  values <- values[!vapply(values, is.null, logical(1))]
  is_string <- vapply(values, function(v) is.character(v) && length(v) == 1L && !is.na(v), logical(1))
  if (!all(is_string)) {
    json_schema_refuse(path, "enum_not_string", keyword, json_literal(values[[which(!is_string)[[1]]]]))
  }
  if (length(values) == 0L) {
    json_schema_refuse(path, "enum_empty", keyword)
  }
  list(values = unlist(values), has_null = has_null)
}

node_kind <- function(node, types, enum, path) {
  if (!is.null(enum$values)) {
    if (length(types) == 1L && types != "string") {
      json_schema_refuse(path, "enum_type", types)
    }
    return("enum")
  }
  if (length(types) == 0L) {
    if (!is.null(node[["properties"]])) return("object")
    if (!is.null(node[["items"]])) return("array")
    return("any")
  }
  if (types == "string") {
    format <- node[["format"]]
    if (identical(format, "date")) return("date")
    if (identical(format, "date-time")) return("timestamp")
  }
  types
}

node_schema <- function(path, type, default, ...) {
  tryCatch(
    schema(type, default = default, ...),
    error = function(e) json_schema_refuse(path, "not_usable", conditionMessage(e))
  )
}

object_node <- function(node, path) {
  properties <- node[["properties"]]
  if (!is.null(properties) && !is_json_object(properties)) {
    json_schema_refuse(path, "properties_malformed")
  }
  if (length(properties) == 0L && !isFALSE(node[["additionalProperties"]])) {
    return(schema("any"))
  }
  required <- node[["required"]]
  if (is.list(required)) required <- unlist(required)
  if (!is.null(required) && !is.character(required)) {
    json_schema_refuse(path, "required_malformed")
  }
  missing <- setdiff(required, names(properties))
  if (length(missing) > 0L) {
    json_schema_refuse(path, "required_unknown", missing[[1]])
  }
  fields <- list()
  for (name in names(properties)) {
    child <- convert_json_schema_node(properties[[name]], paste0(path, "/properties/", pointer_token(name)))
    child$definition$required <- name %in% required && !child$nullable
    fields[[name]] <- child$definition
  }
  schema("object", fields = fields)
}

array_node <- function(node, path) {
  items <- node[["items"]]
  if (is.null(items)) {
    return(schema("array", items = schema("any")))
  }
  child <- convert_json_schema_node(items, paste0(path, "/items"))
  child$definition$required <- !child$nullable
  schema("array", items = child$definition)
}

timestamp_node <- function(node, path) {
  default <- datetime_default(node[["default"]], path)
  node_schema(path, "timestamp", default, format = json_schema_datetime_formats, tz = "UTC")
}

datetime_default <- function(default, path) {
  if (!is.character(default) || length(default) != 1L || is.na(default)) return(default)
  for (format in json_schema_datetime_formats) {
    seconds <- as.numeric(as.POSIXct(default, format = format, tz = "UTC"))
    if (!is.na(seconds)) return(seconds)
  }
  json_schema_refuse(path, "datetime_default", default)
}

# A value as it stands in the document, for messages.
json_literal <- function(value) {
  if (is.character(value) && length(value) == 1L) return(paste0("\"", value, "\""))
  if (is.logical(value) && length(value) == 1L) return(tolower(as.character(value)))
  if (is.numeric(value) && length(value) == 1L) return(format(value, digits = 15))
  "an array or object"
}

# JSON Pointer escaping of a property name inside a path.
pointer_token <- function(name) gsub("/", "~1", gsub("~", "~0", name, fixed = TRUE), fixed = TRUE)
