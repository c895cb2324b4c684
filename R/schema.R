# schema(): writing one node of a schema definition with its arguments
# checked in R, where a mistake can be named, before the library sees it.

schema_kinds <- c(
  "integer", "number", "string", "boolean", "enum", "date", "timestamp", "array", "object", "any"
)

# The entries each kind reads besides type, required and default.
schema_kind_entries <- list(
  integer = "values", number = "values", string = character(0),
  boolean = character(0), enum = "values", date = "format",
  timestamp = c("format", "tz"), array = "items", object = "fields", any = character(0)
)

# Every message of schema(), as sprintf() templates.
schema_messages <- list(
  type_not_string = "'type' must be a single string, one of %s",
  type_unknown = "Unknown schema type '%s': use one of %s",
  flag = "'%s' must be TRUE or FALSE",
  entry_unnamed = "Every entry of a schema of type '%s' after 'default' must be named",
  entry_unknown = "A schema of type '%s' takes no entry %s%s",
  entry_twice = "Entry '%s' is given twice",
  enum_values = paste(
    "A schema of type 'enum' needs 'values':",
    "a character vector of one or more strings, without NA"
  ),
  number_values = "'values' of a schema of type '%s' must be a numeric vector of one or more %s, without NA",
  format = "'format' must be a character vector of format names or strptime() patterns, without NA",
  tz_not_string = "'tz' must be a single time-zone name, such as \"UTC\" or \"Europe/Paris\"",
  tz_unknown = "Unknown time zone '%s': see OlsonNames()",
  fields_not_list = "'fields' must be a named list of schema definitions",
  fields_unnamed = "Every element of 'fields' must be named",
  field_twice = "Field '%s' is given twice",
  items_missing = "A schema of type 'array' needs 'items', a schema definition such as schema(\"string\")",
  child_null = "%s must be a schema definition, such as schema(\"string\")",
  child_invalid = "%s is not a valid schema definition: %s",
  default_wrong = "The default of a schema of type '%s' must be %s",
  default_none = "A schema of type '%s' takes no default"
)

schema_error <- function(key, ...) {
  mendora_stop("schema", sprintf(schema_messages[[key]], ...))
}

#' Write one node of a schema definition
#'
#' `schema()` returns the definition list of one schema node, checking its
#' arguments first so that a mistake is reported by name, in R, before the
#' definition reaches [MendoraSchemaBuilt] or the `schema` argument of the
#' repair functions. The result is a plain list, the same as one written by
#' hand, and nests: the `items` of an array and the `fields` of an object are
#' definitions too.
#'
#' A child written by hand is checked whole. A child that `schema()` wrote is
#' taken as checked below its own node, which is looked at again: so a
#' definition nested n levels deep costs n steps, not n^2. A change made by
#' hand deep inside such a child is then found when the definition is built
#' ([MendoraSchemaBuilt], or the `schema` argument of the repair functions),
#' which refuses it with `Invalid schema: ...`.
#'
#' @section Kinds:
#' \describe{
#'   \item{`"integer"`}{An R integer. Integers, integer texts such as `"42"`
#'     and booleans are converted; numbers written with a fraction or an
#'     exponent, even `3.0`, are refused. `default` is an integer: a whole
#'     double such as `5` is converted to `5L`, any other number is refused.}
#'   \item{`"number"`}{An R double; `default` is a number.}
#'   \item{`values` of `"integer"` and `"number"`}{Optional: the only
#'     numbers allowed (an enum of numbers, such as JSON Schema's
#'     `{"type": "integer", "enum": [1, 2, 3]}`); any other is refused as a
#'     value not allowed. A `default` must be one of them.}
#'   \item{`"string"`}{A character string; numbers, booleans and nested values
#'     become their JSON text. `default` is a string.}
#'   \item{`"boolean"`}{`TRUE` or `FALSE`; `"yes"`, `"no"`, `1`, `0` and the
#'     like are converted. `default` is `TRUE` or `FALSE`.}
#'   \item{`"enum"`}{One of the strings in `values` (a character vector or a
#'     factor, at least one value, no `NA`); `default` must be one of them.}
#'   \item{`"date"`}{An R `Date`, read from a day count or from text with
#'     the patterns in `format`, tried in order: [strptime()] patterns or the
#'     names `"iso8601"` (`"%Y-%m-%d"`, the pattern used when `format` is not
#'     given), `"us_date"` (`"%m/%d/%Y"`) and `"eu_date"` (`"%d/%m/%Y"`).
#'     `default` is a `Date` or a text in the form `"2024-01-31"`.}
#'   \item{`"timestamp"`}{An R `POSIXct` in the time zone `tz` (`"UTC"` unless
#'     given), read from a second count or from text with the patterns in
#'     `format`: [strptime()] patterns or the names `"unix"` and `"epoch"`
#'     (seconds), `"unix_ms"` (milliseconds), `"iso8601"`
#'     (`"%Y-%m-%dT%H:%M:%S"`, the pattern used when `format` is not
#'     given), `"iso8601z"`, `"iso8601_ms"`, `"rfc822"`, `"rfc3339"`,
#'     `"rfc3339_space"` (a space in place of the `"T"`), `"us_datetime"` and
#'     `"eu_datetime"`. `default` is a `POSIXct` or a
#'     number of seconds since 1970-01-01 UTC.}
#'   \item{`"array"`}{A JSON array whose elements all follow `items`. Arrays of
#'     integers, numbers, strings or booleans become atomic vectors, others
#'     lists.}
#'   \item{`"object"`}{A JSON object; `fields` is a named list of definitions,
#'     and R objects list them in that order (JSON text lists every
#'     object's keys in ascending byte order). Members the definition
#'     does not name are dropped. `fields` may be left out for an object
#'     without fields.}
#'   \item{`"any"`}{Any value, converted as without a schema.}
#' }
#'
#' @section Date-time texts:
#' A `"timestamp"` pattern must read the whole text, apart from a fraction
#' of a second (`".750"`) and a UTC offset (`"Z"`, `"+01:00"` or `"+0100"`,
#' the last two also after one space) at its end, which are applied:
#' `"2024-03-16T09:00:00-05:00"` is 14:00 UTC whatever `tz` is. Any other text
#' left over makes that pattern fail, and the next one is tried.
#' `"iso8601_ms"` requires three fraction digits, `"iso8601z"` a `"Z"`, and
#' `"rfc3339"` and `"rfc3339_space"` a `"Z"` or `"+hh:mm"` offset. `"unix"`, `"epoch"` and
#' `"unix_ms"` read a finite number: `"NaN"` and `"Inf"` are refused. A
#' `"date"` pattern may read the date at the start of a longer text.
#'
#' A text without an offset is a local time in `tz`. A local time the zone
#' shows twice, when its clocks are set back, is the earlier of the two
#' instants (the first time it is shown, on the offset in force before the
#' change): `"2024-11-03T01:30:00"` in `"America/New_York"` is 01:30 EDT. A
#' local time the zone skips, when its clocks are set forward, is moved on by
#' the length of the gap: `"2024-03-10T02:30:00"` there is 03:30 EDT. The
#' rule is the same for one text or an array, whatever was converted before.
#'
#' Texts are read by R's own [as.Date()] and [as.POSIXct()] with only base R
#' in sight: functions of the same names that the user defines or attaches
#' change nothing.
#'
#' @section Required fields and defaults:
#' A field that is `required` and missing from the input is filled in with its
#' `default` (or `NULL` / JSON null when it has none); a field that is not
#' required and missing is left out. A `null` value under a required node is
#' refused when R objects are returned, and becomes `NULL` under a node that
#' is not required. Arrays, objects and `any` nodes take no default.
#'
#' @section Sending definitions to parallel workers:
#' A definition is a plain list: it can be sent to `parallel`, `future` or
#' `mirai` workers, or Spark executors, and used there as it is. A
#' [MendoraSchemaBuilt] handle cannot (see its help page).
#'
#' @param type The kind of the node: one of `"integer"`, `"number"`,
#'   `"string"`, `"boolean"`, `"enum"`, `"date"`, `"timestamp"`, `"array"`,
#'   `"object"` or `"any"`.
#' @param required `TRUE` or `FALSE`: see Required fields and defaults.
#' @param default The value used for a missing required field, of the R type
#'   of the kind (see Kinds), or `NULL` for none.
#' @param ... The entries of the kind, by name: `values` for `"enum"`,
#'   `values` (optional) for `"integer"` and `"number"`, `format` for
#'   `"date"`, `format` and `tz` for `"timestamp"`, `items` (a
#'   definition) for `"array"`, `fields` (a named list of definitions) for
#'   `"object"`. Any other entry is refused.
#' @return A schema definition: a list with the entries `type` and
#'   `required`, the kind's entries, and `default` when one is given.
#' @seealso [json_schema()] to convert a JSON Schema document,
#'   [MendoraSchemaBuilt] to build a definition once for many calls,
#'   [repair_json_str()].
#' @export
#' @examples
#' person <- schema("object", fields = list(
#'   name = schema("string", required = TRUE),
#'   age = schema("integer", default = 0),
#'   status = schema("enum", values = c("active", "inactive"), default = "active"),
#'   born = schema("date", format = c("iso8601", "us_date")),
#'   seen = schema("timestamp", format = "unix", tz = "UTC"),
#'   tags = schema("array", items = schema("string"))
#' ))
#' str(person, max.level = 2)
#'
#' reply <- "{name: 'Ann', age: '41', born: '03/15/1983', seen: '1710498600', tags: ['a']}"
#' str(repair_json_str(reply, schema = person, return_objects = TRUE))
#'
#' # Mistakes are named before anything is built
#' try(schema("integer", default = 2.5))
#' try(schema("enum", values = c("low", "high"), default = "medium"))
schema <- function(type, required = FALSE, default = NULL, ...) {
  type <- check_schema_type(type)
  check_flag(required, "required")
  entries <- check_kind_entries(type, list(...))
  definition <- c(list(type = type, required = required), entries)
  default <- check_default(type, default, definition)
  if (!is.null(default)) {
    definition$default <- default
  }
  definition
}

check_schema_type <- function(type) {
  if (!is_single_string(type)) {
    schema_error("type_not_string", quoted_list(schema_kinds))
  }
  if (!type %in% schema_kinds) {
    schema_error("type_unknown", type, quoted_list(schema_kinds))
  }
  type
}

check_flag <- function(value, name) {
  if (!(is.logical(value) && length(value) == 1L && !is.na(value))) {
    schema_error("flag", name)
  }
}

check_kind_entries <- function(type, entries) {
  entry_names <- names(entries)
  if (length(entries) > 0L && (is.null(entry_names) || any(entry_names == ""))) {
    schema_error("entry_unnamed", type)
  }
  allowed <- schema_kind_entries[[type]]
  unknown <- setdiff(entry_names, allowed)
  if (length(unknown) > 0L) {
    schema_error(
      "entry_unknown", type, quoted_list(unknown),
      if (length(allowed)) paste0("; its entries are ", quoted_list(allowed)) else ""
    )
  }
  if (anyDuplicated(entry_names)) {
    schema_error("entry_twice", entry_names[anyDuplicated(entry_names)])
  }
  checked <- list()
  for (name in allowed) {
    value <- entries[[name]]
    checked[name] <- list(switch(name,
      values = if (type == "enum") check_enum_values(value) else check_number_values(value, type),
      format = check_format(value),
      tz = check_tz(value),
      items = check_items(value),
      fields = check_fields(value)
    ))
  }
  Filter(Negate(is.null), checked)
}

check_enum_values <- function(values) {
  if (is.factor(values)) values <- as.character(values)
  if (!is.character(values) || length(values) == 0L || anyNA(values)) {
    schema_error("enum_values")
  }
  values
}

# The only numbers an integer or number node allows (an enum of numbers).
check_number_values <- function(values, type) {
  if (is.null(values)) return(NULL)
  whole <- type == "integer"
  ok <- is.numeric(values) && !is.object(values) && length(values) > 0L && !anyNA(values) &&
    (!whole || all(is.finite(values) & values == trunc(values) & abs(values) <= .Machine$integer.max))
  if (!ok) {
    schema_error("number_values", type, if (whole) "whole numbers within R's integer range" else "numbers")
  }
  if (whole) as.integer(values) else as.double(values)
}

check_format <- function(format) {
  if (is.null(format)) return(NULL)
  if (!is.character(format) || length(format) == 0L || anyNA(format)) {
    schema_error("format")
  }
  format
}

check_tz <- function(tz) {
  if (is.null(tz)) return(NULL)
  if (!is_single_string(tz)) {
    schema_error("tz_not_string")
  }
  known <- OlsonNames()
  if (length(known) > 0L && !tz %in% known && tz != "UTC") {
    schema_error("tz_unknown", tz)
  }
  tz
}

check_fields <- function(fields) {
  if (is.null(fields)) return(list())
  if (!is.list(fields) || is.object(fields)) {
    schema_error("fields_not_list")
  }
  if (length(fields) == 0L) return(list())
  field_names <- names(fields)
  if (is.null(field_names) || anyNA(field_names) || any(field_names == "")) {
    schema_error("fields_unnamed")
  }
  if (anyDuplicated(field_names)) {
    schema_error("field_twice", field_names[anyDuplicated(field_names)])
  }
  check_children(fields, sprintf("Field '%s'", field_names))
  fields
}

check_items <- function(items) {
  if (is.null(items)) {
    schema_error("items_missing")
  }
  check_children(list(items), "'items'")
  items
}

# The kinds whose definitions the library refuses without these entries.
schema_kind_needs <- list(enum = "values", array = "items", object = "fields")

# Children are checked by the library's own builder, all in one build, so
# that a hand-written child is checked whole. A child that schema() wrote is
# not walked again: only its own node is looked at (a caller may have changed
# it, as json_schema() sets 'required'), while everything below it was
# checked when schema() wrote it. Walking it again at every level would make
# a definition nested n deep cost n^2.
check_children <- function(children, places) {
  unchecked <- !vapply(children, written_by_schema, logical(1), USE.NAMES = FALSE)
  if (!any(unchecked)) return(invisible())
  if (builds_as_fields(children[unchecked])) return(invisible())
  # Something is wrong: the first child in order names it.
  for (i in which(unchecked)) check_child(children[[i]], places[[i]])
}

# Whether the library builds every child, as the fields of one object.
builds_as_fields <- function(children) {
  if (any(vapply(children, is.null, logical(1), USE.NAMES = FALSE))) return(FALSE)
  built <- tryCatch(
    MendoraSchemaBuilt$new(list(type = "object", fields = children)),
    error = function(e) NULL
  )
  !is.null(built)
}

# Whether a definition has the form schema() gives a node (its entries in
# schema()'s order, a known type, a TRUE or FALSE 'required') and carries
# what the library needs of such a node.
written_by_schema <- function(definition) {
  if (!is.list(definition) || !identical(names(attributes(definition)), "names")) return(FALSE)
  keys <- names(definition)
  if (!identical(keys[1:2], c("type", "required"))) return(FALSE)
  type <- definition[[1L]]
  if (!is_single_string(type) || !type %in% schema_kinds) return(FALSE)
  required <- definition[[2L]]
  if (!(is.logical(required) && length(required) == 1L && !is.na(required))) return(FALSE)
  entries <- schema_kind_entries[[type]]
  takes_default <- !type %in% c("array", "object", "any")
  expected <- c("type", "required", entries[entries %in% keys], if (takes_default && "default" %in% keys) "default")
  if (!identical(keys, expected) || !all(schema_kind_needs[[type]] %in% keys)) return(FALSE)
  switch(type,
    enum = is.character(definition[["values"]]),
    array = is.list(definition[["items"]]),
    object = is.list(definition[["fields"]]) && !is.object(definition[["fields"]]),
    TRUE
  )
}

# A child that fails is built on its own, so that the message is the
# builder's, with the place in the definition added.
check_child <- function(definition, where) {
  if (is.null(definition)) {
    schema_error("child_null", where)
  }
  tryCatch(
    MendoraSchemaBuilt$new(definition),
    error = function(e) {
      schema_error("child_invalid", where, conditionMessage(e))
    }
  )
  definition
}

check_default <- function(type, default, definition) {
  if (is.null(default)) return(NULL)
  wrong <- function(expected) {
    schema_error("default_wrong", type, expected)
  }
  single <- is.atomic(default) && length(default) == 1L && !is.na(default)
  switch(type,
    integer = {
      whole <- is.numeric(default) && !is.object(default) && single && is.finite(default) &&
        default == trunc(default) && abs(default) <= .Machine$integer.max
      if (!whole) wrong("a whole number within R's integer range, such as 5L")
      allowed_number_default(as.integer(default), definition$values, wrong)
    },
    number = {
      if (!(is.numeric(default) && !is.object(default) && single)) wrong("a number")
      allowed_number_default(as.double(default), definition$values, wrong)
    },
    string = {
      if (!(is.character(default) && single)) wrong("a single string")
      default
    },
    boolean = {
      if (!(is.logical(default) && single)) wrong("TRUE or FALSE")
      default
    },
    enum = {
      if (!(is.character(default) && single) || !default %in% definition$values) {
        wrong(paste("one of its values", quoted_list(definition$values)))
      }
      default
    },
    date = date_default(default, wrong),
    timestamp = timestamp_default(default, wrong),
    schema_error("default_none", type)
  )
}

allowed_number_default <- function(default, values, wrong) {
  if (!is.null(values) && !default %in% values) {
    wrong(paste("one of its values", paste(values, collapse = ", ")))
  }
  default
}

# The library reads a date default with the pattern %Y-%m-%d only and drops
# one it cannot read, so anything else is refused here.
date_default <- function(default, wrong) {
  expected <- "a Date or a text such as \"2024-01-31\""
  if (inherits(default, "Date") && length(default) == 1L && !is.na(default)) {
    return(format(default, "%Y-%m-%d"))
  }
  if (!(is.character(default) && length(default) == 1L && !is.na(default))) wrong(expected)
  parsed <- as.Date(default, format = "%Y-%m-%d")
  if (is.na(parsed)) wrong(expected)
  default
}

timestamp_default <- function(default, wrong) {
  expected <- "a POSIXct or a number of seconds since 1970-01-01 UTC"
  if (inherits(default, "POSIXt")) default <- as.numeric(as.POSIXct(default))
  if (!(is.numeric(default) && !is.object(default) && length(default) == 1L && !is.na(default))) {
    wrong(expected)
  }
  as.double(default)
}

is_single_string <- function(x) is.character(x) && length(x) == 1L && !is.na(x)

quoted_list <- function(x) paste0("'", x, "'", collapse = ", ")
