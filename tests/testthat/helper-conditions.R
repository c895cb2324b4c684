# Errors of mendora are conditions of one class per kind of failure; every
# test of an error checks its class along with its message.

mendora_error_classes <- function(kind) {
  c(paste0("mendora_", kind, "_error"), "mendora_error", "error", "condition")
}

# Expects `object` to fail with a mendora error of `kind` whose message
# contains `message` (fixed text); returns the condition for further checks.
expect_mendora_error <- function(object, kind, message, info = NULL, label = NULL) {
  if (is.null(label)) label <- deparse1(substitute(object))
  condition <- expect_error(object, message, fixed = TRUE, info = info, label = label)
  if (!inherits(condition, "condition")) return(invisible(condition))
  expect_identical(class(condition), mendora_error_classes(kind), info = info,
                   label = paste("the classes of the error of", label))
  expect_null(conditionCall(condition), info = info, label = paste("the call of the error of", label))
  invisible(condition)
}

# The kind a message of the single-call functions belongs to, read from its
# fixed opening: an oracle independent of the library for tests whose tables
# hold messages only (golden outputs, hostile input, gctorture).
kind_of_message <- function(message) {
  openings <- list(
    argument = c("Must not be NA.", "Expected non zero length", "Expected ", "Invalid UTF-8 in ", "Empty raw vector"),
    repair = c("Failed to repair JSON: ", "Failed to repair JSON from raw bytes: ", "Invalid UTF-8 data in raw bytes: "),
    schema = "Invalid schema: ",
    validation = "Schema validation failed: ",
    file = c("File not found: ", "Permission denied reading file "),
    conversion = c("String contains an embedded NUL", "Key contains an embedded NUL", "String is longer than",
                   "Key is longer than", "Result too long for an R character string")
  )
  for (kind in names(openings)) {
    if (any(startsWith(message, openings[[kind]]))) return(kind)
  }
  if (grepl("^'.*' is a directory, not a file$", message)) return("file")
  if (startsWith(message, "Failed to repair JSON from file ")) {
    return(if (grepl("': IO error: ", message, fixed = TRUE) &&
               !grepl("stream did not contain valid UTF-8$", message)) "file" else "repair")
  }
  NA_character_
}

# Expects the condition to be of the kind its message belongs to.
expect_kind_matches_message <- function(condition, label = NULL) {
  message <- conditionMessage(condition)
  if (is.null(label)) label <- message
  expect_identical(class(condition), mendora_error_classes(kind_of_message(message)), label = label)
}
