# json_schema(): the JSON Schema documents written for model APIs, turned
# into mendora definitions, with every construct that has no counterpart
# refused by name and place rather than silently weakened.

# Keywords that change which values a schema accepts in a way a mendora node
# cannot express, with the reason given when one is met.
json_schema_refused <- c(
  "$dynamicRef" = "dynamic references are not followed; use '$ref'",
  "$recursiveRef" = "dynamic references are not followed; use '$ref'",
  allOf = "a node has one type; only an 'allOf' holding a single schema is understood",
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

# Keywords that say nothing about the values a schema accepts. Beside a
# '$ref' they leave the referenced schema as it is, so its conversion is
# shared by every place that refers to it.
json_schema_annotations <- c(
  "title", "description", "examples", "$comment", "deprecated", "readOnly", "writeOnly",
  "$schema", "$id", "$anchor", "$defs", "definitions"
)

# Schemas nested deeper than this (counting each reference followed) are
# refused: the conversion recurses once per level, and R's C stack runs out
# a few hundred levels down, long before any real schema ends.
json_schema_max_depth <- 128L

# RFC 3339 as generators mean it: a "Z" or "+hh:mm" offset required, a
# fraction allowed, a space in place of the "T" allowed. A text without a
# zone is refused rather than read at an instant it may not mean.
json_schema_datetime_formats <- c("rfc3339", "rfc3339_space")
# The same texts, for a default read here by strptime() once an offset
# "+hh:mm" is written "+hhmm" and a space is written "T".
json_schema_default_patterns <- c("%Y-%m-%dT%H:%M:%OSZ", "%Y-%m-%dT%H:%M:%OS%z")

# Every message of json_schema(): "JSON Schema at '{path}' " followed by
# one of these sprintf() templates.
json_schema_messages <- list(
  false_schema = "is false, which accepts no value",
  not_object = "must be an object",
  unsupported = "uses '%s', which is not supported: %s",
  items_array = "uses 'items' as an array, which is not supported: %s",
  map_schema = "uses a schema as '%s', which is not supported: %s",
  combination_malformed = "has an '%s' that is not a non-empty array of schemas",
  ref_malformed = "has a '$ref' that is not a string",
  ref_external = paste(
    "uses the reference '%s' to another document;",
    "only references within this document, such as '#/$defs/Name', are followed"
  ),
  ref_anchor = paste(
    "uses the reference '%s', which names an anchor;",
    "only JSON Pointers within this document, such as '#/$defs/Name', are followed"
  ),
  ref_missing = "uses the reference '%s', which points to nothing in this document",
  ref_cycle = "closes a cycle of references (%s); a recursive schema has no counterpart",
  type_malformed = "has a 'type' that is neither a string nor an array of strings",
  type_unknown = "has the unknown type \"%s\"",
  enum_not_string = "has '%s' holding %s; an enum holds strings only or numbers only",
  enum_empty = "has '%s' with no value besides null",
  enum_type = "has %s enum values under the type \"%s\"",
  enum_fraction = "has '%s' holding %s, which is no whole number, under the type \"integer\"",
  not_usable = "cannot be used: %s",
  properties_malformed = "has 'properties' that are not an object",
  required_malformed = "has a 'required' that is not an array of strings",
  required_unknown = "lists '%s' in 'required', which is not among its properties",
  datetime_default = "has the default \"%s\", which is no date-time with a zone"
)
json_schema_input_message <- "'x' must be JSON Schema text or a parsed JSON Schema document"
json_schema_depth_message <- "JSON Schema nests schemas more than %d deep, which is not supported"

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
#'   \item{several kinds}{A node that allows more than one kind besides null
#'     (a type list such as `["number", "string"]`, an `anyOf` or `oneOf` of
#'     different schemas) becomes `"any"`: its value is kept as it comes.
#'     An `anyOf`, `oneOf` or `allOf` of a single schema is that schema.}
#'   \item{`$ref`}{References within the document are followed:
#'     `#/$defs/Name`, `#/definitions/Name` and any other JSON Pointer into
#'     it (with `~0` for `~` and `~1` for `/`), also at the root and inside
#'     `allOf`. Keywords beside a reference, such as a `default`, apply to
#'     the referenced schema. A definition used in several places gives the
#'     same definition in each.}
#'   \item{`properties`, `required`}{The properties become the `fields` of an
#'     object, those listed in `required` (and not nullable) required. An
#'     object without `properties` becomes `"any"`, so that its members are
#'     kept, unless `additionalProperties` is `false`.}
#'   \item{`items`}{The element schema of an array; elements are required
#'     unless their schema is nullable. An array without `items` holds
#'     `"any"` elements.}
#'   \item{`enum`, `const`}{An enum of strings gives an enum of those
#'     strings. An enum of numbers (as Pydantic writes an `IntEnum`) gives an
#'     `"integer"` node when its type is `"integer"`, or when it has no type
#'     and every value is a whole number within R's integer range, and a
#'     `"number"` node otherwise; either takes the numbers as its `values`
#'     and refuses any other number. `const` is an enum of its one value.}
#'   \item{`format`}{On a string, `"date"` gives a `"date"` node (an ISO date,
#'     read with `"%Y-%m-%d"`) and `"date-time"` a `"timestamp"` node in UTC
#'     that reads RFC 3339 with the formats `"rfc3339"` and
#'     `"rfc3339_space"`: a `Z` or a `+hh:mm` offset, which is applied, an
#'     optional fraction of a second, and a `T` or a space between date and
#'     time, as in `"2024-03-16T09:00:00+02:00"` or
#'     `"2024-03-16 07:00:00.5Z"`. A date-time without `Z` or an offset is
#'     refused rather than read at the wrong instant. Add `"iso8601"` to the
#'     node's `format` to accept times without a zone. Other formats (email,
#'     uri, uuid, ...) leave a plain string.}
#'   \item{`default`}{The default of an integer, number, string, boolean, enum,
#'     date or date-time node, checked as [schema()] checks it; a date-time
#'     default is read with the patterns above. Defaults of arrays, objects and
#'     untyped nodes are dropped, since mendora keeps none for them. The
#'     default of an enum of numbers must be one of them.}
#' }
#' Annotations (`title`, `description`, `examples`, `$schema`, `$defs`, ...),
#' checks that mendora does not make (`minimum`, `maxLength`, `pattern`,
#' `minItems`, `additionalProperties`, ...) and unknown keywords are ignored.
#' Members that the properties do not name are dropped from the result.
#'
#' @section What is refused:
#' With an error naming the keyword and its place as a JSON Pointer (such as
#' `#/properties/pet`): a reference cycle (a recursive model; the message
#' lists the references that form it), a reference to another document or to
#' an anchor (the message shows it), a reference that points to nothing,
#' `$dynamicRef`, `allOf` of several schemas, `not`,
#' `if`/`then`/`else`, `patternProperties`, `propertyNames`,
#' `dependentSchemas`, `dependentRequired`, a schema as
#' `additionalProperties`, `prefixItems`, `items` given as an array,
#' `additionalItems`, `contains`, an unknown type, a `required` name that is
#' not a property, the schema `false`, an `enum` or `const` holding
#' booleans, arrays or objects, or strings and numbers together, string
#' values under a type other than `"string"`, numbers under a type other
#' than `"integer"` or `"number"`, and a fraction among the values of an
#' `"integer"` enum. A document nested more than 128 schemas deep (counting
#' each reference followed) is refused as well.
#'
#' @section Text and field order:
#' A document given as text is read strictly, as JSON: a malformed document
#' is an error that gives the line and column, never repaired. The fields
#' come in the order the document writes its properties, for text and for a
#' parsed list alike, and so do the R lists returned under the schema.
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
#' # A nested model, as typed-model generators write it
#' str(json_schema('{
#'   "$defs": {"Pet": {"type": "object", "properties": {"name": {"type": "string"}}}},
#'   "type": "object",
#'   "properties": {"pets": {"type": "array", "items": {"$ref": "#/$defs/Pet"}}}
#' }'))
#' try(json_schema('{"$defs": {"Node": {"properties": {"next": {"$ref": "#/$defs/Node"}}}},
#'                   "$ref": "#/$defs/Node"}'))
json_schema <- function(x) {
  document <- read_json_schema_document(x)
  context <- new_conversion_context(document)
  convert_json_schema_node(document, "#", context, 1L)$definition
}

# Text is read strictly, with every object's members in the order written.
read_json_schema_document <- function(x) {
  if (is.character(x)) {
    if (length(x) == 0L || anyNA(x)) {
      mendora_stop("argument", json_schema_input_message)
    }
    return(.Call(wrap__read_json_schema_text, paste(x, collapse = "\n")))
  }
  x
}

# What one conversion shares: the document that references point into, the
# conversions of referenced schemas (so a definition used in many places is
# converted once), and the chain of references being followed. Each link of
# the chain is the pointer converted from (the root, or a reference's target)
# and the place inside it where the next reference was met.
new_conversion_context <- function(document) {
  context <- new.env(parent = emptyenv())
  context$document <- document
  context$converted <- new.env(parent = emptyenv(), hash = TRUE)
  context$member_indexes <- new.env(parent = emptyenv(), hash = TRUE)
  context$starts <- "#"
  context$places <- NA_character_
  context
}

# Returns the node's definition (required FALSE; the parent decides) and
# whether the node admits null.
convert_json_schema_node <- function(node, path, context, depth) {
  if (depth > json_schema_max_depth) {
    mendora_stop("schema", sprintf(json_schema_depth_message, json_schema_max_depth))
  }
  if (isTRUE(node)) {
    return(list(definition = schema("any"), nullable = TRUE))
  }
  if (isFALSE(node)) {
    json_schema_refuse(path, "false_schema")
  }
  if (!is_json_object(node)) {
    json_schema_refuse(path, "not_object")
  }
  if (!is.null(node[["$ref"]])) {
    return(convert_reference(node, path, context, depth))
  }
  for (keyword in c("allOf", "anyOf", "oneOf")) {
    if (!is.null(node[[keyword]])) {
      return(convert_combination(node, keyword, path, context, depth))
    }
  }
  refuse_unsupported_keywords(node, path)

  types <- node_types(node, path)
  nullable <- isTRUE(node[["nullable"]]) || "null" %in% types
  types <- types[types != "null"]
  if (length(types) > 1L) types <- unique(types)

  enum <- node_enum(node, path)
  nullable <- nullable || enum$has_null
  kind <- node_kind(node, types, enum, path)
  definition <- switch(kind,
    enum = node_schema(path, "enum", node[["default"]], values = enum$values),
    integer = ,
    number = if (is.null(enum$values)) {
      node_schema(path, kind, node[["default"]])
    } else {
      values <- if (kind == "integer") as.integer(enum$values) else as.double(enum$values)
      node_schema(path, kind, node[["default"]], values = values)
    },
    object = object_node(node, path, context, depth),
    array = array_node(node, path, context, depth),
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
  keywords <- names(node)
  for (keyword in keywords[keywords %in% names(json_schema_refused)]) {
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

# The node's own keywords (a default, a description) laid over another
# schema, as generators write a field whose type is a named model.
overlay_keywords <- function(base, node, drop, path) {
  if (isTRUE(base)) base <- structure(list(), names = character(0))
  if (!is_json_object(base)) {
    json_schema_refuse(path, "not_object")
  }
  own <- node[setdiff(names(node), drop)]
  own <- own[!vapply(own, is.null, logical(1))]
  base[names(own)] <- own
  base
}

# allOf of one schema is that schema. anyOf/oneOf: the branches other than
# {"type": "null"} decide the kind; one of them (or several identical ones)
# is that schema, and different ones allow several kinds, which only the
# kind any holds. A null branch makes the node nullable.
convert_combination <- function(node, keyword, path, context, depth) {
  branches <- node[[keyword]]
  if (!is.list(branches) || !is.null(names(branches)) || length(branches) == 0L) {
    json_schema_refuse(path, "combination_malformed", keyword)
  }
  if (keyword == "allOf") {
    if (length(branches) != 1L) {
      json_schema_refuse(path, "unsupported", keyword, json_schema_refused[[keyword]])
    }
    merged <- overlay_keywords(branches[[1L]], node, keyword, sprintf("%s/%s/0", path, keyword))
    return(convert_json_schema_node(merged, path, context, depth + 1L))
  }
  is_null <- vapply(branches, is_null_branch, logical(1))
  others <- unique(branches[!is_null])
  if (length(others) == 0L) {
    return(list(definition = schema("any"), nullable = TRUE))
  }
  if (length(others) > 1L) {
    return(list(definition = schema("any"), nullable = any(is_null)))
  }
  place <- sprintf("%s/%s/%d", path, keyword, which(!is_null)[[1L]] - 1L)
  merged <- overlay_keywords(others[[1L]], node, keyword, place)
  converted <- convert_json_schema_node(merged, path, context, depth + 1L)
  converted$nullable <- converted$nullable || any(is_null)
  converted
}

is_null_branch <- function(branch) {
  is_json_object(branch) && identical(unlist(branch[["type"]]), "null")
}

# A local reference is followed to its target, which is converted at its own
# place in the document. A target is converted once and shared, unless
# keywords beside the reference (a default, say) change it.
convert_reference <- function(node, path, context, depth) {
  reference <- node[["$ref"]]
  if (!(is.character(reference) && length(reference) == 1L && !is.na(reference))) {
    json_schema_refuse(path, "ref_malformed")
  }
  target <- reference_target(reference, path)
  # A target converted before expands without meeting itself, so taking its
  # conversion again can close no cycle.
  own <- names(node)[!names(node) %in% c("$ref", json_schema_annotations)]
  if (length(own) == 0L) {
    converted <- context$converted[[target]]
    if (!is.null(converted)) return(converted)
  }
  refuse_reference_cycle(target, path, context)
  referenced <- resolve_pointer(context, target)
  if (is.null(referenced)) {
    json_schema_refuse(path, "ref_missing", reference)
  }
  if (length(own) > 0L) {
    referenced <- overlay_keywords(referenced, node, "$ref", target)
  }
  links <- length(context$starts)
  context$places[[links]] <- path
  context$starts <- c(context$starts, target)
  context$places <- c(context$places, NA_character_)
  converted <- convert_json_schema_node(referenced, target, context, depth + 1L)
  context$starts <- context$starts[seq_len(links)]
  context$places <- context$places[seq_len(links)]
  context$places[[links]] <- NA_character_
  if (length(own) == 0L) {
    assign(target, converted, envir = context$converted)
  }
  converted
}

# The JSON Pointer of a reference into this document, as "#" or "#/...".
reference_target <- function(reference, path) {
  if (!startsWith(reference, "#")) {
    json_schema_refuse(path, "ref_external", reference)
  }
  if (reference != "#" && !startsWith(reference, "#/")) {
    json_schema_refuse(path, "ref_anchor", reference)
  }
  reference
}

# A target that is being converted already (it contains the place of the
# reference, through structure or through references followed) would
# expand without end.
refuse_reference_cycle <- function(target, path, context) {
  starts <- context$starts
  places <- context$places
  places[[length(places)]] <- path
  inside <- pointer_within(target, starts) & pointer_within(places, target)
  if (!any(inside)) return(invisible())
  first <- which(inside)[[1L]]
  links <- seq(first, length(starts))
  followed <- c(starts[-1L], target)[links]
  chain <- paste0("'", places[links], "' -> '", followed, "'", collapse = ", ")
  json_schema_refuse(path, "ref_cycle", chain)
}

# Whether each pointer in inner lies at or below outer (vectorised over both).
pointer_within <- function(inner, outer) {
  inner == outer | startsWith(inner, paste0(outer, "/"))
}

# The value a "#/..." pointer names in the document, or NULL. Tokens name
# members of objects, or elements of arrays by their index from 0.
resolve_pointer <- function(context, pointer) {
  if (pointer == "#") return(context$document)
  tokens <- strsplit(substring(pointer, 3L), "/", fixed = TRUE)[[1L]]
  if (endsWith(pointer, "/")) tokens <- c(tokens, "")
  names <- gsub("~0", "~", gsub("~1", "/", tokens, fixed = TRUE), fixed = TRUE)
  value <- context$document
  where <- "#"
  for (i in seq_along(tokens)) {
    value <- pointer_step(value, names[[i]], where, context)
    if (is.null(value)) return(NULL)
    where <- paste0(where, "/", tokens[[i]])
  }
  value
}

pointer_step <- function(value, name, where, context) {
  if (!is.null(names(value))) {
    if (!is.list(value)) return(NULL)
    at <- member_position(value, name, where, context)
    if (is.na(at)) return(NULL)
    return(value[[at]])
  }
  if (!grepl("^(0|[1-9][0-9]{0,8})$", name)) return(NULL)
  at <- as.integer(name) + 1L
  if (at > length(value)) return(NULL)
  if (is.list(value)) value[[at]] else value[at]
}

# The first member of that name. The members of a large object (the
# definitions, most often) are indexed once, so that following a reference
# to each of them does not search all of them each time.
member_position <- function(value, name, where, context) {
  if (length(value) < 32L || !nzchar(name)) return(match(name, names(value)))
  index <- context$member_indexes[[where]]
  if (is.null(index)) {
    member_names <- names(value)
    first <- which(!duplicated(member_names) & !is.na(member_names) & nzchar(member_names))
    positions <- as.list(first)
    names(positions) <- member_names[first]
    index <- list2env(positions, envir = new.env(parent = emptyenv(), hash = TRUE, size = length(first)))
    assign(where, index, envir = context$member_indexes)
  }
  at <- index[[name]]
  if (is.null(at)) NA_integer_ else at
}

node_types <- function(node, path) {
  types <- node[["type"]]
  if (is.null(types)) return(character(0))
  if (is.list(types)) types <- unlist(types)
  if (!is.character(types) || length(types) == 0L || anyNA(types)) {
    json_schema_refuse(path, "type_malformed")
  }
  unknown <- types[!types %in% json_schema_types]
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
  if (length(values) == 0L) {
    json_schema_refuse(path, "enum_empty", keyword)
  }
  is_string <- vapply(values, function(v) is.character(v) && length(v) == 1L && !is.na(v), logical(1))
  is_number <- vapply(values, function(v) {
    is.numeric(v) && !is.object(v) && length(v) == 1L && is.finite(v)
  }, logical(1))
  # The values are all of the first value's kind, strings or numbers.
  same <- if (is_string[[1L]]) is_string else is_number
  if (!all(same)) {
    json_schema_refuse(path, "enum_not_string", keyword, json_literal(values[[which(!same)[[1]]]]))
  }
  list(values = unlist(values), has_null = has_null, keyword = keyword, numbers = !is_string[[1L]])
}

# Several non-null types are several kinds, which only the kind any holds.
node_kind <- function(node, types, enum, path) {
  if (!is.null(enum$values)) {
    if (enum$numbers) return(number_enum_kind(types, enum, path))
    if (length(types) == 1L && types != "string") {
      json_schema_refuse(path, "enum_type", "string", types)
    }
    return("enum")
  }
  if (length(types) > 1L) return("any")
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

# An enum of numbers is an integer node when its type says so, or when
# without a type every value is a whole number R's integers hold; a number
# node otherwise. Either allows only the values listed.
number_enum_kind <- function(types, enum, path) {
  if (length(types) == 1L && !types %in% c("integer", "number")) {
    json_schema_refuse(path, "enum_type", "number", types)
  }
  values <- enum$values
  whole <- values == trunc(values) & abs(values) <= .Machine$integer.max
  if (identical(types, "integer")) {
    if (!all(whole)) {
      json_schema_refuse(path, "enum_fraction", enum$keyword, json_literal(values[[which(!whole)[[1L]]]]))
    }
    return("integer")
  }
  if (length(types) == 0L && all(whole)) "integer" else "number"
}

# Without a default, schema() would only check entries that this conversion
# made valid, and at one call per node that check is most of the time.
node_schema <- function(path, type, default, ...) {
  if (is.null(default)) {
    return(c(list(type = type, required = FALSE), list(...)))
  }
  tryCatch(
    schema(type, default = default, ...),
    error = function(e) json_schema_refuse(path, "not_usable", conditionMessage(e))
  )
}

# The definitions schema("object", fields = ...) and schema("array", items =
# ...) give, made directly: schema() checks each child by building it, which
# done at every level would build each subtree once per ancestor. The
# children here are definitions this conversion made.
object_definition <- function(fields) list(type = "object", required = FALSE, fields = fields)
array_definition <- function(items) list(type = "array", required = FALSE, items = items)

object_node <- function(node, path, context, depth) {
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
  # A name given twice (possible only in a parsed document) is the first one.
  if (anyDuplicated(names(properties))) properties <- properties[!duplicated(names(properties))]
  field_names <- names(properties)
  missing <- setdiff(required, field_names)
  if (length(missing) > 0L) {
    json_schema_refuse(path, "required_unknown", missing[[1]])
  }
  listed <- field_names %in% required
  paths <- paste0(path, "/properties/", pointer_token(field_names))
  fields <- vector("list", length(properties))
  for (i in seq_along(properties)) {
    child <- convert_json_schema_node(properties[[i]], paths[[i]], context, depth + 1L)
    child$definition$required <- listed[[i]] && !child$nullable
    fields[[i]] <- child$definition
  }
  if (length(fields) > 0L) names(fields) <- field_names
  object_definition(fields)
}

array_node <- function(node, path, context, depth) {
  items <- node[["items"]]
  if (is.null(items)) {
    return(array_definition(schema("any")))
  }
  child <- convert_json_schema_node(items, paste0(path, "/items"), context, depth + 1L)
  child$definition$required <- !child$nullable
  array_definition(child$definition)
}

timestamp_node <- function(node, path) {
  default <- datetime_default(node[["default"]], path)
  node_schema(path, "timestamp", default, format = json_schema_datetime_formats, tz = "UTC")
}

datetime_default <- function(default, path) {
  if (!is.character(default) || length(default) != 1L || is.na(default)) return(default)
  # strptime()'s %z reads "+hh:mm" only in newer versions of R.
  text <- sub("([+-][0-9]{2}):([0-9]{2})$", "\\1\\2", default)
  text <- sub("^([0-9]{4}-[0-9]{2}-[0-9]{2}) ", "\\1T", text)
  for (format in json_schema_default_patterns) {
    seconds <- as.numeric(as.POSIXct(text, format = format, tz = "UTC"))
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

# JSON Pointer escaping of property names inside a path.
pointer_token <- function(name) gsub("/", "~1", gsub("~", "~0", name, fixed = TRUE), fixed = TRUE)
