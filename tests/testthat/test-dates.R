# Date and date-time values under a schema: texts read by R with the node's
# formats and zone (compared with R's own as.Date and as.POSIXct of the same
# text), numbers as day and second counts, the format names, every message,
# arrays read together, defaults, and texts that must stay data.

to_r <- function(json, schema) repair_json_str(json, schema = schema, return_objects = TRUE)
failure <- function(message) paste0("Schema validation failed: ", message)

# The JSON string literal of an R text.
json_text <- function(text) paste0('"', gsub("([\"\\\\])", "\\\\\\1", text), '"')

date_node <- function(...) list(type = "date", ...)
time_node <- function(...) list(type = "timestamp", ...)
array_of <- function(items) list(type = "array", items = items)

iso_date <- "%Y-%m-%d"
iso_time <- "%Y-%m-%dT%H:%M:%S"
r_date <- function(text, pattern = iso_date) as.Date(text, format = pattern, tz = "UTC")
r_time <- function(text, pattern = iso_time, tz = "UTC") as.POSIXct(text, format = pattern, tz = tz)

# Binds a value in the global environment for the duration of `code`: the
# evaluation environment of the fixed expressions is enclosed by it.
with_global <- function(name, value, code) {
  assign(name, value, envir = globalenv())
  on.exit(rm(list = name, envir = globalenv()))
  code
}

test_that("date texts are read as R reads them with the pattern of the first format that gives a day", {
  rows <- list(
    list("2024-03-15", date_node(), iso_date),
    list("2024-03-15 and then some", date_node(), iso_date),
    list("2024-03-15", date_node(format = c("iso8601", "eu_date")), iso_date),
    list("15/03/2024", date_node(format = c("iso8601", "eu_date")), "%d/%m/%Y"),
    list("03/15/2024", date_node(format = "us_date"), "%m/%d/%Y"),
    list("15.03.2024", date_node(format = c("%Y", "%d.%m.%Y")), "%Y"),
    list("15.03.2024", date_node(format = c("%d.%m.%Y", "%Y")), "%d.%m.%Y"),
    # Quotes, backslashes and percent signs in patterns are R's to read.
    list("2024'03'15", date_node(format = "%Y'%m'%d"), "%Y'%m'%d"),
    list("2024\\03\"15", date_node(format = "%Y\\%m\"%d"), "%Y\\%m\"%d"),
    list("50% 2024-03-15", date_node(format = "50%% %Y-%m-%d"), "50%% %Y-%m-%d")
  )
  for (row in rows) {
    text <- row[[1]]
    expected <- r_date(text, row[[3]])
    expect_false(is.na(expected))
    expect_identical(to_r(json_text(text), row[[2]]), expected, info = text)
  }
  expect_identical(as.numeric(to_r('"2024-03-15"', date_node())), 19797)
})

test_that("numbers under a date node are day counts", {
  for (n in c(0, 19797, -1, 1.5)) {
    expect_identical(to_r(format(n), date_node(format = "us_date")), structure(n, class = "Date"))
  }
  expect_identical(to_r("0", date_node()), as.Date("1970-01-01"))
})

test_that("date failures carry their full message", {
  rows <- list(
    list('"March 15"', date_node(),
         "Could not parse 'March 15' as date: Failed to parse date 'March 15' with format '%Y-%m-%d'"),
    # {last} is the last format tried, its name resolved.
    list('"x"', date_node(format = c("eu_date", "us_date")),
         "Could not parse 'x' as date: Failed to parse date 'x' with format '%m/%d/%Y'"),
    list('"x"', date_node(format = character(0)), "Could not parse 'x' as date: "),
    # Date-time names are patterns under a date node.
    list('"1710498600"', date_node(format = "unix"),
         "Could not parse '1710498600' as date: Failed to parse date '1710498600' with format 'unix'"),
    list('"100%"', date_node(),
         "Could not parse '100%' as date: Failed to parse date '100%' with format '%Y-%m-%d'"),
    list("true", date_node(), "Cannot convert Bool(true) to Date"),
    list("[1]", date_node(), "Cannot convert Array [Number(1)] to Date"),
    list('{"a": "2024-03-15"}', date_node(), "Cannot convert Object {\"a\": String(\"2024-03-15\")} to Date")
  )
  for (row in rows) expect_mendora_error(to_r(row[[1]], row[[2]]), failure(row[[3]]), kind = "validation")
})

test_that("texts and patterns are data, never R code", {
  code <- "assign('mendora_was_run', TRUE, envir = globalenv())"
  tricky <- c(code, "a'b", "q\"x", "back\\slash", "`param.1`", "param.1", "%s%d%%", "\")); stop('x'); ((\"")
  for (text in tricky) {
    expect_mendora_error(
      to_r(json_text(text), date_node()),
      failure(sprintf("Could not parse '%s' as date: Failed to parse date '%s' with format '%%Y-%%m-%%d'", text, text)),
      kind = "validation"
    )
    expect_mendora_error(
      to_r('"x"', time_node(format = text)),
      failure(sprintf("Could not parse 'x' as datetime: Failed to parse datetime 'x' with format '%s'", text)),
      kind = "validation"
    )
  }
  at_code_zone <- to_r('"2024-03-15T10:30:00"', time_node(tz = code))
  expect_identical(at_code_zone, suppressWarnings(r_time("2024-03-15T10:30:00", tz = code)))
  expect_false(exists("mendora_was_run", envir = globalenv()))
})

test_that("date-time texts are read as R reads them in the node's zone", {
  rows <- list(
    list("2024-03-15T10:30:00", time_node(), iso_time, "UTC"),
    list("2024-03-15T10:30:00", time_node(tz = "Europe/Paris"), iso_time, "Europe/Paris"),
    list("2024-03-15T10:30:00Z", time_node(format = "iso8601z"), "%Y-%m-%dT%H:%M:%SZ", "UTC"),
    list("2024-03-15T10:30:00", time_node(format = c("unix", "iso8601")), iso_time, "UTC"),
    list("03/15/2024 10:30:00", time_node(format = "us_datetime", tz = "America/New_York"),
         "%m/%d/%Y %H:%M:%S", "America/New_York"),
    list("15/03/2024 10:30:00", time_node(format = c("iso8601", "eu_datetime")), "%d/%m/%Y %H:%M:%S", "UTC"),
    list("2024-03-15 10:30", time_node(format = "%Y-%m-%d %H:%M", tz = "Asia/Tokyo"), "%Y-%m-%d %H:%M", "Asia/Tokyo")
  )
  for (row in rows) {
    text <- row[[1]]
    expected <- r_time(text, row[[3]], row[[4]])
    expect_false(is.na(expected))
    expect_identical(to_r(json_text(text), row[[2]]), expected, info = text)
  }
  x <- to_r('"2024-03-15T10:30:00"', time_node())
  expect_identical(as.numeric(x), 1710498600)
  expect_identical(attr(x, "tzone"), "UTC")
  expect_identical(to_r("1710498600", time_node()), x)
})

test_that("patterns R may not read give R's answer, a time or the failure message", {
  for (name in c("iso8601_ms", "rfc3339", "rfc822")) {
    pattern <- switch(name,
      iso8601_ms = "%Y-%m-%dT%H:%M:%S%.3f",
      rfc3339 = "%Y-%m-%dT%H:%M:%S%:z",
      rfc822 = "%a, %d %b %Y %H:%M:%S"
    )
    for (text in c("2024-03-15T10:30:00.123", "2024-03-15T10:30:00+01:00", "Fri, 15 Mar 2024 10:30:00")) {
      expected <- r_time(text, pattern)
      if (is.na(expected)) {
        expect_mendora_error(
          to_r(json_text(text), time_node(format = name)),
          failure(sprintf("Could not parse '%s' as datetime: Failed to parse datetime '%s' with format '%s'",
                          text, text, pattern)),
          kind = "validation"
        )
      } else {
        expect_identical(to_r(json_text(text), time_node(format = name)), expected)
      }
    }
  }
})

test_that("epoch formats read the text as seconds or milliseconds; numbers are always seconds", {
  at <- function(seconds, tz = "UTC") .POSIXct(seconds, tz = tz)
  rows <- list(
    list('"1710498600"', time_node(format = "unix"), at(1710498600)),
    list('"1710498600"', time_node(format = "epoch", tz = "Europe/Paris"), at(1710498600, "Europe/Paris")),
    list('"1710498600000"', time_node(format = "unix_ms"), at(1710498600)),
    list('"-1.5e3"', time_node(format = "unix"), at(-1500)),
    list('"nan"', time_node(format = "unix"), at(NaN)),
    list("1710498600", time_node(format = "unix_ms"), at(1710498600)),
    list("0", time_node(tz = "Asia/Tokyo"), at(0, "Asia/Tokyo"))
  )
  for (row in rows) expect_identical(to_r(row[[1]], row[[2]]), row[[3]], info = row[[1]])
})

test_that("date-time failures carry their full message", {
  rows <- list(
    list('"abc"', time_node(format = "unix"), "Could not parse 'abc' as datetime: "),
    # An epoch format passed over leaves the last failure as it was.
    list('"abc"', time_node(format = c("iso8601", "unix_ms")),
         "Could not parse 'abc' as datetime: Failed to parse datetime 'abc' with format '%Y-%m-%dT%H:%M:%S'"),
    list('"2024-03-15"', time_node(),
         "Could not parse '2024-03-15' as datetime: Failed to parse datetime '2024-03-15' with format '%Y-%m-%dT%H:%M:%S'"),
    # Date names are patterns under a timestamp node.
    list('"03/15/2024"', time_node(format = "us_date"),
         "Could not parse '03/15/2024' as datetime: Failed to parse datetime '03/15/2024' with format 'us_date'"),
    list('"x"', time_node(format = character(0)), "Could not parse 'x' as datetime: "),
    list("false", time_node(), "Cannot convert Bool(false) to POSIXct"),
    list("[]", time_node(), "Cannot convert Array [] to POSIXct")
  )
  for (row in rows) expect_mendora_error(to_r(row[[1]], row[[2]]), failure(row[[3]]), kind = "validation")
})

test_that("a zone R does not know gives what R gives, never a crash", {
  for (zone in c("Not/A_Zone", "", "UTC+99")) {
    x <- to_r('"2024-03-15T10:30:00"', time_node(tz = zone))
    expect_identical(x, suppressWarnings(r_time("2024-03-15T10:30:00", tz = zone)), info = zone)
    expect_identical(attr(x, "tzone"), zone)
    expect_identical(to_r("0", time_node(tz = zone)), .POSIXct(0, tz = zone))
  }
})

test_that("arrays of dates are lists of Date objects, the same as one reading per text", {
  x <- to_r('["2024-03-15", "15/03/2024", 19797, null, "2000-02-29"]',
            array_of(date_node(format = c("iso8601", "eu_date"))))
  expect_identical(x, list(r_date("2024-03-15"), r_date("15/03/2024", "%d/%m/%Y"),
                           r_date("2024-03-15"), NULL, r_date("2000-02-29")))

  days <- as.Date("1999-12-01") + seq(0, 2998, by = 3)
  texts <- ifelse(seq_along(days) %% 3 == 0, format(days, "%d/%m/%Y"), format(days))
  per_text <- lapply(texts, function(t) {
    d <- r_date(t)
    if (is.na(d)) r_date(t, "%d/%m/%Y") else d
  })
  schema <- array_of(date_node(format = c("iso8601", "eu_date")))
  json <- paste0("[", paste(json_text(texts), collapse = ","), "]")
  expect_identical(to_r(json, schema), per_text)
  # A function of the user's named like one the expressions call: every text
  # is then read by a call of its own, with the same result.
  with_global("structure", function(...) base::structure(...), {
    expect_identical(to_r(json, schema), per_text)
  })
})

test_that("arrays of date-times are lists of POSIXct objects in the node's zone", {
  texts <- format(.POSIXct(1.7e9 + (0:999) * 86413, tz = "UTC"), iso_time, tz = "UTC")
  json <- paste0("[", paste(json_text(texts), collapse = ","), ", 5]")
  expected <- c(lapply(texts, r_time, tz = "Europe/Paris"), list(.POSIXct(5, tz = "Europe/Paris")))
  schema <- array_of(time_node(tz = "Europe/Paris"))
  expect_identical(to_r(json, schema), expected)
  with_global("c", function(...) base::c(...), expect_identical(to_r(json, schema), expected))
})

test_that("the first failing element in order ends an array, whichever way the texts are read", {
  texts <- paste0('"', format(as.Date("2020-01-01") + 0:299), '"')
  with_bad <- function(i, bad) paste0("[", paste(replace(texts, i, bad), collapse = ","), "]")
  rows <- list(
    list('["2024-03-15", true]', array_of(date_node()), "Error at array index 1: Cannot convert Bool(true) to Date"),
    list('["bad", true]', array_of(date_node()),
         "Error at array index 0: Could not parse 'bad' as date: Failed to parse date 'bad' with format '%Y-%m-%d'"),
    list('[true, "bad"]', array_of(date_node()), "Error at array index 0: Cannot convert Bool(true) to Date"),
    list('["2024-03-15", null, "bad"]', array_of(date_node(required = TRUE)),
         "Error at array index 1: Value is null but schema requires non-null"),
    list('["2024-03-15", "bad", null]', array_of(date_node(required = TRUE)),
         "Error at array index 1: Could not parse 'bad' as date: Failed to parse date 'bad' with format '%Y-%m-%d'"),
    list(with_bad(250, '"13/13/2020"'), array_of(date_node(format = c("iso8601", "us_date", "eu_date"))),
         "Error at array index 249: Could not parse '13/13/2020' as date: Failed to parse date '13/13/2020' with format '%d/%m/%Y'"),
    list(with_bad(120, "{}"), array_of(date_node()), "Error at array index 119: Cannot convert Object {} to Date"),
    list('[["2024-03-15"], ["2024-03-16", "x"]]', array_of(array_of(date_node())),
         "Error at array index 1: Error at array index 1: Could not parse 'x' as date: Failed to parse date 'x' with format '%Y-%m-%d'"),
    list('["1", "x", "y"]', array_of(time_node(format = "unix")), "Error at array index 1: Could not parse 'x' as datetime: ")
  )
  for (row in rows) {
    expect_mendora_error(to_r(row[[1]], row[[2]]), failure(row[[3]]), kind = "validation")
    with_global("as.numeric", function(x) base::as.numeric(x), {
      expect_mendora_error(to_r(row[[1]], row[[2]]), failure(row[[3]]), kind = "validation")
    })
  }
})

test_that("an R error while reading is a failed format, reported without printing anything", {
  no_years <- function(x, format, ...) {
    if (identical(format, "%Y")) stop("no years here")
    base::as.Date.character(x, format = format, ...)
  }
  with_global("as.Date.character", no_years, {
    expect_identical(to_r('"2024-03-15"', date_node(format = c("%Y", "iso8601"))), as.Date("2024-03-15"))
    printed <- character(0)
    messages <- capture.output(
      printed <- capture.output(
        result <- tryCatch(to_r('["2024-03-15", "x"]', array_of(date_node(format = c("iso8601", "%Y")))),
                           error = conditionMessage)
      ),
      type = "message"
    )
    expect_identical(result, failure("Error at array index 1: Could not parse 'x' as date: Error parsing date: no years here"))
    expect_identical(c(printed, messages), character(0))
  })
  with_global("as.POSIXct", function(...) stop("no times"), {
    expect_mendora_error(to_r('"2024-03-15T10:30:00"', time_node()),
                 failure("Could not parse '2024-03-15T10:30:00' as datetime: Error parsing datetime: no times"),
                 kind = "validation")
  })
})

test_that("an R error while making the object fails the value, and a default becomes NULL", {
  fields <- list(
    d = date_node(required = TRUE, default = "2024-01-01"),
    t = time_node(required = TRUE, default = 0)
  )
  with_global("structure", function(...) stop("no structure"), {
    expect_mendora_error(to_r('"2024-03-15"', date_node()), failure("Error creating Date object: no structure"), kind = "validation")
    expect_mendora_error(to_r("0", time_node()), failure("Error creating POSIXct object: no structure"), kind = "validation")
    expect_mendora_error(to_r('[1, 2]', array_of(date_node())),
                 failure("Error at array index 0: Error creating Date object: no structure"), kind = "validation")
    expect_identical(to_r("{}", list(type = "object", fields = fields)), list(d = NULL, t = NULL))
  })
})

test_that("missing required date and date-time fields get their defaults", {
  object_of <- function(node) list(type = "object", fields = list(f = node))
  rows <- list(
    list(date_node(required = TRUE, default = "2024-01-01"), as.Date("2024-01-01")),
    # Read with "%Y-%m-%d", whatever the node's formats.
    list(date_node(required = TRUE, default = "01/02/2024", format = "us_date"), NULL),
    list(date_node(required = TRUE, default = "2024-01-01", format = "us_date"), as.Date("2024-01-01")),
    list(date_node(required = TRUE), NULL),
    list(time_node(required = TRUE, default = 0, tz = "Europe/Paris"), .POSIXct(0, tz = "Europe/Paris")),
    list(time_node(required = TRUE, default = 1710498600.5), .POSIXct(1710498600.5, tz = "UTC")),
    list(time_node(required = TRUE), NULL)
  )
  for (row in rows) expect_identical(to_r("{}", object_of(row[[1]])), list(f = row[[2]]))
  expect_identical(to_r("{}", object_of(date_node(default = "2024-01-01"))), setNames(list(), character(0)))
})
