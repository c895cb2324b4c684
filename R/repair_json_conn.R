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
#' A connection that is not open is opened for reading in text mode (`"rt"`),
#' read, and closed with [close()] when the call ends, also when it fails:
#' that destroys it, so the connection object cannot be used afterwards
#' (`isOpen(con)` and any further read fail with "invalid connection"). This
#' differs from [readLines()], which leaves a connection it opened itself
#' closed but usable. It suits the usual call with a connection made in
#' place, `repair_json_conn(gzfile(path))`, which leaves nothing open behind.
#' To use a connection again after the call, open it first (`open(con, "rt")`
#' or `open(con, "rb")`): an open connection is read from its current
#' position to its end and left open, for the caller to close. A refused
#' argument leaves the connection unread and as it was.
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
#' The result is the same in every locale, a C or POSIX session included. A
#' connection made with an `encoding` (for example
#' `file(path, encoding = "latin1")`) is decoded from it into UTF-8 while it is
#' read; without an `encoding`, the bytes are taken as UTF-8, as
#' [repair_json_file()] takes a file's. Text that cannot be decoded, or that
#' is not valid UTF-8, is refused with an error, never repaired in part. A
#' connection that the caller opened in text mode is decoded by R into the
#' session's native encoding, which in a C session holds ASCII only: leave
#' the connection unopened, or open it in binary mode, to read UTF-8 there.
#'
#' @section Errors:
#' Errors are conditions of the classes described in [mendora_error]: an
#' argument that is no connection is a `mendora_argument_error`; a file
#' connection whose file does not exist, is a directory or may not be read
#' gives the message of [repair_json_file()] as a `mendora_file_error` with
#' the field `path`; text that cannot be decoded, is not valid UTF-8 or holds
#' a NUL byte is a `mendora_repair_error`; the repair itself fails as
#' [repair_json_str()] fails.
#'
#' A source that fails while it is read is an error too, never the text it
#' gave up to that point: any warning R raises while reading (such as
#' compressed data that is incomplete or corrupt) or an error of the
#' connection is a `mendora_file_error` whose message names the connection
#' and gives R's own message, and a [pipe()] this function opened whose
#' command ends with a non-zero exit status (or is killed) is a
#' `mendora_file_error` as well. Both carry the field `path`, the
#' connection's description. Compressed data cut off where R's reader does
#' not notice it, and the status of a pipe the caller opened, cannot be seen
#' here.
#'
#' @param conn A connection, such as `file(path)`, `gzfile(path)`, `url(address)`
#'   or `textConnection(x)`.
#' @inheritParams repair_json_str
#' @return A character string containing the repaired JSON, or an R object if
#'   return_objects is TRUE, exactly as from [repair_json_str()].
#' @seealso [repair_json()] for replies of language models, one or many;
#'   [repair_json_str()], [repair_json_file()], [repair_json_raw()],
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
#'
#' # The thorough repair, as repair_json() gives it, on request
#' repair_json_conn(textConnection('{"note": "two\nlines", "n": 1,}'), repair = "thorough")
repair_json_conn <- function(conn, schema = NULL, return_objects = FALSE, ensure_ascii = TRUE,
                             int64 = "double", repair = c("standard", "thorough")) {
  if (!base::inherits(conn, "connection")) {
    mendora_stop("argument", conn_not_connection_message)
  }
  # The entry point checks its flags before anything else; checking them
  # here first keeps that order and leaves a bad call's connection unread.
  repair_json_str("null", NULL, return_objects, ensure_ascii, int64, repair)

  text <- if (base::isOpen(conn)) read_open_connection(conn) else read_unopened_connection(conn)
  repair_json_str(text, schema, return_objects, ensure_ascii, int64, repair)
}

conn_not_connection_message <- paste(
  "'conn' must be a connection, such as file(), gzfile(), url() or textConnection();",
  "use repair_json_file() for a path and repair_json_str() for a string"
)
conn_nul_message <- "The connection yields a NUL byte, which a JSON text cannot hold"
conn_undecodable_message <- "The text of connection '%s' cannot be decoded from its encoding"
conn_invalid_utf8_message <- "Invalid UTF-8 in json_str: the string must be valid UTF-8"
conn_read_failed_message <- "Reading connection '%s' failed: %s"
conn_command_status_message <- "The command of pipe connection '%s' ended with exit status %d"
conn_command_signal_message <- "The command of pipe connection '%s' was ended by signal %d"
# The messages of repair_json_file() about a path.
conn_file_messages <- list(
  missing = "File not found: '%s'. Please check the file path.",
  directory = "'%s' is a directory, not a file",
  unreadable = "Permission denied reading file '%s'"
)

# R decodes a declared encoding into UTF-8, whatever the locale, only for a
# connection that readLines() opens itself; opened beforehand, it decodes
# into the native encoding and loses every character a C locale lacks.
read_unopened_connection <- function(conn) {
  closed <- FALSE
  on.exit(if (!closed) base::close(conn), add = TRUE)
  refuse_unreadable_file(conn)
  lines_read <- read_connection_lines(conn)
  text <- join_lines(lines_read, conn)
  about <- base::summary(conn)
  closed <- TRUE
  # Closed in every case, and only then looked at: closing is what releases
  # the connection.
  status <- base::close(conn)
  refuse_failed_command(about, status)
  # Text R decoded is marked UTF-8; text without a declared encoding is the
  # connection's bytes, which are taken as UTF-8.
  if (!base::identical(base::Encoding(text), "UTF-8")) base::Encoding(text) <- "UTF-8"
  utf8_or_refused(text)
}

read_open_connection <- function(conn) {
  if (base::identical(base::summary(conn)$text, "binary")) {
    return(read_connection_bytes(conn))
  }
  text <- join_lines(read_connection_lines(conn), conn)
  # In a UTF-8 session the native text is UTF-8 already; converting it would
  # turn invalid bytes into "<e9>" escapes instead of letting them be refused.
  if (base::isTRUE(base::l10n_info()[["UTF-8"]])) text else base::enc2utf8(text)
}

join_lines <- function(lines_read, conn) {
  text <- base::paste(lines_read$lines, collapse = "\n")
  if (lines_read$ends_with_line_break && !base::inherits(conn, "textConnection")) {
    text <- base::paste0(text, "\n")
  }
  text
}

utf8_or_refused <- function(text) {
  if (!base::validUTF8(text)) mendora_stop("repair", conn_invalid_utf8_message)
  text
}

# A file connection's path fails as repair_json_file() would fail on it,
# rather than with R's "cannot open the connection" and a warning.
refuse_unreadable_file <- function(conn) {
  about <- base::summary(conn)
  if (!base::is.element(about$class, c("file", "gzfile", "bzfile", "xzfile"))) return(invisible(NULL))
  path <- about$description
  # file("") is a new temporary file and file("stdin") the standard input.
  if (about$class == "file" && base::is.element(path, c("", "stdin"))) return(invisible(NULL))
  refusal <- if (!base::file.exists(path)) {
    "missing"
  } else if (base::dir.exists(path)) {
    "directory"
  } else if (base::file.access(path, 4L) != 0L) {
    "unreadable"
  }
  if (!base::is.null(refusal)) {
    mendora_stop("file", base::sprintf(conn_file_messages[[refusal]], path), path = path)
  }
  invisible(NULL)
}

# readLines() reports a last line without a line break only through its
# warning; that warning is how the final line break is told apart. Its
# warnings of undecodable input and of a NUL byte mean a line was cut short:
# those end the call. Any other warning means the source failed (compressed
# data cut off or corrupt, a read error), and what was read is not the whole
# text: that ends the call too, as does an error of the connection itself.
read_connection_lines <- function(conn) {
  ends_with_line_break <- TRUE
  lines <- failed_reads_refused(conn, base::withCallingHandlers(
    base::readLines(conn, warn = TRUE),
    warning = function(w) {
      if (is_r_warning(w, "incomplete final line found on '%s'")) {
        ends_with_line_break <<- FALSE
        base::invokeRestart("muffleWarning")
      }
      if (is_r_warning(w, "invalid input found on input connection '%s'")) {
        mendora_stop("repair", base::sprintf(conn_undecodable_message, base::summary(conn)$description))
      }
      if (is_r_warning(w, "line %d appears to contain an embedded nul")) {
        mendora_stop("repair", conn_nul_message)
      }
      refuse_failed_read(conn, w)
    }
  ))
  list(lines = lines, ends_with_line_break = ends_with_line_break && base::length(lines) > 0)
}

# Evaluates the reading `expr`, turning an error of R's own (not one of
# ours) into the failed read of the connection.
failed_reads_refused <- function(conn, expr) {
  base::tryCatch(expr, error = function(e) {
    if (base::inherits(e, "mendora_error")) base::stop(e)
    refuse_failed_read(conn, e)
  })
}

refuse_failed_read <- function(conn, condition) {
  description <- base::summary(conn)$description
  mendora_stop(
    "file", base::sprintf(conn_read_failed_message, description, base::conditionMessage(condition)),
    path = description
  )
}

# close() gives a pipe's wait status: on Unix-alikes the exit status in the
# high byte, or the number of the signal that ended the command in the low.
refuse_failed_command <- function(about, status) {
  if (!base::identical(about$class, "pipe") || !base::is.numeric(status) || base::length(status) != 1L ||
      base::is.na(status) || status == 0) {
    return(invisible(NULL))
  }
  description <- about$description
  if (base::.Platform$OS.type == "unix" && status %% 256 != 0) {
    mendora_stop("file", base::sprintf(conn_command_signal_message, description, base::as.integer(status %% 128)),
                 path = description)
  }
  code <- if (base::.Platform$OS.type == "unix") status %/% 256 else status
  mendora_stop("file", base::sprintf(conn_command_status_message, description, base::as.integer(code)),
               path = description)
}

# Whether a warning is R's own of this template, in English or translated.
is_r_warning <- function(w, template) {
  templates <- base::unique(base::c(base::gettext(template, domain = "R"), template))
  base::any(base::vapply(templates, function(t) {
    literal <- base::gsub("([][{}()+*^$|\\\\?.])", "\\\\\\1", t)
    base::grepl(base::paste0("^", base::gsub("%[sd]", ".*", literal), "$"), base::conditionMessage(w))
  }, base::logical(1)))
}

read_connection_bytes <- function(conn) {
  chunks <- list()
  repeat {
    chunk <- failed_reads_refused(conn, base::withCallingHandlers(
      base::readBin(conn, "raw", n = 1048576L),
      warning = function(w) refuse_failed_read(conn, w)
    ))
    if (base::length(chunk) == 0L) break
    chunks[[base::length(chunks) + 1L]] <- chunk
  }
  bytes <- base::unlist(chunks, use.names = FALSE)
  if (base::is.null(bytes)) {
    return("")
  }
  if (base::any(bytes == base::as.raw(0L))) {
    mendora_stop("repair", conn_nul_message)
  }
  text <- base::rawToChar(bytes)
  base::Encoding(text) <- "UTF-8"
  text
}
