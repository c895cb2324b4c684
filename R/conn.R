# Repairing the whole text a connection yields: reading it without losing a
# byte that changes the repair, and handing it to the string entry point.

#' Repair malformed JSON read from a connection
#'
#' Reads everything a connection yields (a file, a compressed file, a URL, a
#' text connection, standard input) and repairs it as
#' [repair_json_str()] would repair that text: the results and the error
#' messages are the same.
#'
#' @section Opening and closing:
#' A connection that is not open is opened for reading in text mode (`"rt"`)
#' and closed again when the call ends, also when it fails; like
#' [readLines()], closing destroys it. An open connection is read from its
#' current position to its end and left open.
#'
#' @section What text is repaired:
#' The text is read with [readLines()] and its lines are joined with `"\n"`.
#' The final line break is kept when the input ends with one and dropped when
#' it does not, so a file repairs exactly as [repair_json_file()] repairs it:
#' this matters for a reply cut off inside a string, since a raw line break
#' inside a string is not repaired. Line ends written as `"\r\n"` or `"\r"`
#' become `"\n"`; they count as whitespace either way. The lines of a
#' [textConnection()] are joined with no line break after the last one, so
#' `repair_json_conn(textConnection(x))` gives the same as
#' `repair_json_str(x)`. A connection that is already open in binary mode
#' (`"rb"`) is read with [readBin()] and its bytes are repaired exactly as
#' they are, taken as UTF-8.
#'
#' @section Encoding:
#' A connection made with an `encoding` (for example
#' `file(path, encoding = "latin1")`) is decoded by R while it is read, and
#' the text is then converted to UTF-8, so the repaired result is UTF-8 text
#' whatever the connection's encoding. Without an `encoding`, the bytes are
#' read as the session's native encoding, which is UTF-8 in most sessions;
#' declare `encoding = "UTF-8"` for UTF-8 files in a session that is not.
#' Text that is not valid UTF-8 after this is refused with the message of
#' [repair_json_str()].
#'
#' @param conn A connection, such as `file(path)`, `gzfile(path)`, `url(address)`
#'   or `textConnection(x)`.
#' @inheritParams repair_json_str
#' @return A character string containing the repaired JSON, or an R object if
#'   return_objects is TRUE, exactly as from [repair_json_str()].
#' @seealso [repair_json_str()], [repair_json_file()], [repair_json_raw()],
#'   [schema()], [json_schema()]
#' @export
#' @examples
#' path <- tempfile(fileext = ".json.gz")
#' out <- gzfile(path, "w")
#' writeLines(c("Here is the record:", "{name: 'Ann', tags: ['a', 'b',]}"), out)
#' close(out)
#' repair_json_conn(gzfile(path))
#' repair_json_conn(gzfile(path), return_objects = TRUE)
#' unlink(path)
#'
#' # A text connection repairs like the string it was made from
#' reply <- "{\"id\": 7, \"ok\": True"
#' repair_json_conn(textConnection(reply))
#' identical(repair_json_conn(textConnection(reply)), repair_json_str(reply))
repair_json_conn <- function(conn, schema = NULL, return_objects = FALSE, ensure_ascii = TRUE,
                             int64 = "double") {
  if (!inherits(conn, "connection")) {
    stop(conn_not_connection_message, call. = FALSE)
  }
  # The entry point checks its flags before anything else; checking them
  # here first keeps that order and leaves a bad call's connection unread.
  repair_json_str("null", NULL, return_objects, ensure_ascii, int64)

  if (!isOpen(conn)) {
    open(conn, "rt")
    on.exit(close(conn), add = TRUE)
  }
  text <- read_connection_text(conn)
  repair_json_str(text, schema, return_objects, ensure_ascii, int64)
}

conn_not_connection_message <- paste(
  "'conn' must be a connection, such as file(), gzfile(), url() or textConnection();",
  "use repair_json_file() for a path and repair_json_str() for a string"
)
conn_nul_message <- "The connection yields a NUL byte, which a JSON text cannot hold"

read_connection_text <- function(conn) {
  if (identical(summary(conn)$text, "binary")) {
    return(read_connection_bytes(conn))
  }
  lines_read <- read_connection_lines(conn)
  text <- paste(lines_read$lines, collapse = "\n")
  if (lines_read$ends_with_line_break && !inherits(conn, "textConnection")) {
    text <- paste0(text, "\n")
  }
  # In a UTF-8 session the native text is UTF-8 already; converting it would
  # turn invalid bytes into "<e9>" escapes instead of letting them be refused.
  if (isTRUE(l10n_info()[["UTF-8"]])) text else enc2utf8(text)
}

# readLines() reports a last line without a line break only through its
# warning; that warning is how the final line break is told apart.
read_connection_lines <- function(conn) {
  ends_with_line_break <- TRUE
  lines <- withCallingHandlers(
    readLines(conn, warn = TRUE),
    warning = function(w) {
      if (is_incomplete_final_line_warning(w)) {
        ends_with_line_break <<- FALSE
        invokeRestart("muffleWarning")
      }
    }
  )
  list(lines = lines, ends_with_line_break = ends_with_line_break && length(lines) > 0)
}

is_incomplete_final_line_warning <- function(w) {
  template <- "incomplete final line found on '%s'"
  prefixes <- unique(c(
    sub("%s.*", "", gettext(template, domain = "R")),
    sub("%s.*", "", template)
  ))
  any(startsWith(conditionMessage(w), prefixes))
}

read_connection_bytes <- function(conn) {
  chunks <- list()
  repeat {
    chunk <- readBin(conn, "raw", n = 1048576L)
    if (length(chunk) == 0L) break
    chunks[[length(chunks) + 1L]] <- chunk
  }
  bytes <- unlist(chunks, use.names = FALSE)
  if (is.null(bytes)) {
    return("")
  }
  if (any(bytes == as.raw(0L))) {
    stop(conn_nul_message, call. = FALSE)
  }
  text <- rawToChar(bytes)
  Encoding(text) <- "UTF-8"
  text
}
