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

test_that("a date-time text's fraction of a second and UTC offset are applied, never dropped", {
  at <- function(text, tz = "UTC") as.POSIXct(text, format = "%Y-%m-%d %H:%M:%OS", tz = tz)
  rows <- list(
    list("2024-03-16T09:00:00-05:00", time_node(), at("2024-03-16 14:00:00")),
    list("2024-03-16T09:00:00-0500", time_node(), at("2024-03-16 14:00:00")),
    list("2024-03-16T09:00:00+05:30", time_node(tz = "Asia/Tokyo"), at("2024-03-16 12:30:00", "Asia/Tokyo")),
    list("2024-03-16T09:00:00Z", time_node(tz = "Europe/Paris"), at("2024-03-16 09:00:00", "Europe/Paris") + 3600),
    list("2024-03-16T09:00:00.750", time_node(), at("2024-03-16 09:00:00.750")),
    list("2024-03-16T09:00:00.750Z", time_node(tz = "America/New_York"), at("2024-03-16 05:00:00.750", "America/New_York")),
    list("2024-03-16T09:00:00.5+01:00", time_node(), at("2024-03-16 08:00:00.5")),
    list("03/16/2024 09:00:00Z", time_node(format = "us_datetime"), at("2024-03-16 09:00:00")),
    list("2024-03-16 09:00-05:00", time_node(format = "%Y-%m-%d %H:%M"), at("2024-03-16 14:00:00")),
    # A pattern that reads the fraction or offset itself reads the whole text.
    list("2024-03-16T09:00:00.25", time_node(format = "%Y-%m-%dT%H:%M:%OS"), at("2024-03-16 09:00:00.25")),
    list("2024-03-16T09:00:00+0100", time_node(format = "%Y-%m-%dT%H:%M:%S%z", tz = "Europe/Paris"),
         at("2024-03-16 09:00:00", "Europe/Paris"))
  )
  for (row in rows) {
    x <- to_r(json_text(row[[1]]), row[[2]])
    expect_equal(as.numeric(x), as.numeric(row[[3]]), tolerance = 1e-9, info = row[[1]])
    expect_identical(attr(x, "tzone"), attr(row[[3]], "tzone"), info = row[[1]])
  }
  # The offset's instant is the same whatever the node's zone.
  instants <- vapply(c("UTC", "Europe/Paris", "America/New_York", "Asia/Kolkata"), function(zone) {
    as.numeric(to_r('"2024-03-16T09:00:00-05:00"', time_node(tz = zone)))
  }, numeric(1))
  expect_identical(unname(instants), rep(as.numeric(at("2024-03-16 14:00:00")), 4))
})

test_that("text a date-time pattern leaves over makes that format fail and the next one be tried", {
  fails_with <- function(text, pattern) {
    sprintf("Could not parse '%s' as datetime: Failed to parse datetime '%s' with format '%s'", text, text, pattern)
  }
  texts <- c("2024-03-16T09:00:00 junk", "2024-03-16T09:00:00 ", "2024-03-16T09:00:00+25:00",
             "2024-03-16T09:00:00.", "2024-03-16T09:00:00Zulu", "2024-03-16T09:00:00\001",
             "2024-03-16T09:00:00\001Z")
  for (text in texts) {
    json <- paste0('"', gsub("\001", "\\u0001", text, fixed = TRUE), '"')
    expect_mendora_error(kind = "validation", to_r(json, time_node()), failure(fails_with(text, iso_time)))
  }
  x <- to_r('"2024-03-16T09:00:00 CET"', time_node(format = c("iso8601", "%Y-%m-%dT%H:%M:%S CET")))
  expect_identical(x, r_time("2024-03-16T09:00:00 CET", "%Y-%m-%dT%H:%M:%S CET"))
  # A date pattern still reads the date at the start of a longer text.
  expect_identical(to_r('"2024-03-16T09:00:00Z"', date_node()), as.Date("2024-03-16"))
})

test_that("the named formats that promise milliseconds or a zone read them", {
  at <- function(text) as.POSIXct(text, format = "%Y-%m-%d %H:%M:%OS", tz = "UTC")
  rows <- list(
    list("iso8601_ms", "2024-03-15T10:30:00.123", at("2024-03-15 09:30:00.123")),
    list("iso8601_ms", "2024-03-15T10:30:00.123Z", at("2024-03-15 10:30:00.123")),
    list("iso8601_ms", "2024-03-15T10:30:00.123-02:00", at("2024-03-15 12:30:00.123")),
    list("iso8601z", "2024-03-15T10:30:00Z", at("2024-03-15 10:30:00")),
    list("iso8601z", "2024-03-15T10:30:00.5Z", at("2024-03-15 10:30:00.5")),
    list("rfc3339", "2024-03-15T10:30:00Z", at("2024-03-15 10:30:00")),
    list("rfc3339", "2024-03-15T10:30:00+01:00", at("2024-03-15 09:30:00")),
    list("rfc3339", "2024-03-15T10:30:00.25-01:30", at("2024-03-15 12:00:00.25"))
  )
  for (row in rows) {
    x <- to_r(json_text(row[[2]]), time_node(format = row[[1]], tz = "Europe/Paris"))
    expect_equal(as.numeric(x), as.numeric(row[[3]]), tolerance = 1e-9, info = paste(row[[1]], row[[2]]))
    expect_identical(attr(x, "tzone"), "Europe/Paris")
  }
  refusals <- list(
    list("iso8601_ms", "2024-03-15T10:30:00", "%Y-%m-%dT%H:%M:%S%.3f"),
    list("iso8601_ms", "2024-03-15T10:30:00.12", "%Y-%m-%dT%H:%M:%S%.3f"),
    list("iso8601_ms", "2024-03-15T10:30:00.1234", "%Y-%m-%dT%H:%M:%S%.3f"),
    list("iso8601z", "2024-03-15T10:30:00", "%Y-%m-%dT%H:%M:%SZ"),
    list("iso8601z", "2024-03-15T10:30:00+01:00", "%Y-%m-%dT%H:%M:%SZ"),
    list("rfc3339", "2024-03-15T10:30:00", "%Y-%m-%dT%H:%M:%S%:z"),
    list("rfc3339", "2024-03-15T10:30:00+0100", "%Y-%m-%dT%H:%M:%S%:z")
  )
  for (row in refusals) {
    text <- row[[2]]
    expect_mendora_error(kind = "validation", 
      to_r(json_text(text), time_node(format = row[[1]])),
      failure(sprintf("Could not parse '%s' as datetime: Failed to parse datetime '%s' with format '%s'",
                      text, text, row[[3]])))
  }
  rfc822 <- r_time("Fri, 15 Mar 2024 10:30:00", "%a, %d %b %Y %H:%M:%S")
  if (!is.na(rfc822)) {
    expect_identical(to_r('"Fri, 15 Mar 2024 10:30:00 +0100"', time_node(format = "rfc822")), rfc822 - 3600)
  }
})

test_that("epoch formats read the text as seconds or milliseconds; numbers are always seconds", {
  at <- function(seconds, tz = "UTC") .POSIXct(seconds, tz = tz)
  rows <- list(
    list('"1710498600"', time_node(format = "unix"), at(1710498600)),
    list('"1710498600"', time_node(format = "epoch", tz = "Europe/Paris"), at(1710498600, "Europe/Paris")),
    list('"1710498600000"', time_node(format = "unix_ms"), at(1710498600)),
    list('"-1.5e3"', time_node(format = "unix"), at(-1500)),
    list("1710498600", time_node(format = "unix_ms"), at(1710498600)),
    list("0", time_node(tz = "Asia/Tokyo"), at(0, "Asia/Tokyo"))
  )
  for (row in rows) expect_identical(to_r(row[[1]], row[[2]]), row[[3]], info = row[[1]])
})

test_that("epoch formats refuse counts that name no instant", {
  for (text in c("nan", "NaN", "-nan", "inf", "Inf", "-Infinity", "1e400", "-1e400")) {
    for (name in c("unix", "epoch", "unix_ms")) {
      expect_mendora_error(kind = "validation", to_r(json_text(text), time_node(format = name)),
                   failure(sprintf("Could not parse '%s' as datetime: ", text)))
    }
    # The failure of a pattern tried before stays the last one.
    expect_mendora_error(kind = "validation", 
      to_r(json_text(text), time_node(format = c("iso8601", "unix"))),
      failure(sprintf("Could not parse '%s' as datetime: Failed to parse datetime '%s' with format '%s'",
                      text, text, iso_time)))
  }
  expect_mendora_error(kind = "validation", 
    to_r('["1", "Inf", "2"]', array_of(time_node(format = c("unix", "iso8601")))),
    failure("Error at array index 1: Could not parse 'Inf' as datetime: Failed to parse datetime 'Inf' with format '%Y-%m-%dT%H:%M:%S'"))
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
  # A function of the user's named like one the expressions call changes nothing.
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

test_that("a text or pattern R refuses fails that format alone, in one text or in many, printing nothing", {
  r_refusal <- function(text, pattern) tryCatch(as.Date(text, format = pattern), error = conditionMessage)
  long_pattern <- strrep("%Y", 600)
  long_text <- strrep("2", 1500)
  refused_pattern <- r_refusal("2024-03-15", long_pattern)
  refused_text <- r_refusal(long_text, iso_date)
  expect_false(inherits(refused_pattern, "Date"))
  expect_false(inherits(refused_text, "Date"))
  cut_text <- paste0(strrep("2", 100), "[... 1400 more bytes]")

  days <- format(as.Date("2020-01-01") + 0:999)
  json_of <- function(texts) paste0("[", paste(json_text(texts), collapse = ","), "]")
  expected <- lapply(days, r_date)
  printed <- capture.output(messages <- capture.output(type = "message", {
    # A pattern R refuses is passed over for every text.
    expect_identical(to_r(json_of(days), array_of(date_node(format = c(long_pattern, "iso8601")))), expected)
    expect_identical(to_r('"2024-03-15"', date_node(format = c(long_pattern, "iso8601"))), as.Date("2024-03-15"))
    expect_mendora_error(kind = "validation", to_r('"2024-03-15"', date_node(format = long_pattern)),
                 failure(paste0("Could not parse '2024-03-15' as date: Error parsing date: ", refused_pattern)))
    expect_mendora_error(kind = "validation", to_r(json_of(days), array_of(date_node(format = long_pattern))),
                 failure(paste0("Error at array index 0: Could not parse '2020-01-01' as date: Error parsing date: ",
                                refused_pattern)))
    # A text R refuses fails alone; the texts around it are read as usual.
    with_long <- replace(days, 700, long_text)
    expect_mendora_error(kind = "validation", to_r(json_of(with_long), array_of(date_node())),
                 failure(paste0("Error at array index 699: Could not parse '", cut_text,
                                "' as date: Error parsing date: ", refused_text)))
    x <- to_r(sub(json_text(long_text), "null", json_of(with_long), fixed = TRUE), array_of(date_node()))
    expect_identical(x, replace(expected, 700, list(NULL)))
    stamps <- paste0(days, "T10:30:00")
    expect_mendora_error(kind = "validation", to_r(json_of(replace(stamps, 3, long_text)), array_of(time_node(tz = "Europe/Paris"))),
                 failure(paste0("Error at array index 2: Could not parse '", cut_text,
                                "' as datetime: Error parsing datetime: ", refused_text)))
  }))
  expect_identical(c(printed, messages), character(0))
})

# Binds several values in the global environment for the duration of `code`.
with_globals <- function(values, code) {
  for (name in names(values)) assign(name, values[[name]], envir = globalenv())
  on.exit(rm(list = names(values), envir = globalenv()))
  code
}

test_that("nothing the user defines or attaches changes what the date readings compute", {
  object_schema <- list(type = "object", fields = list(
    d = date_node(required = TRUE, default = "2024-01-01"),
    t = time_node(required = TRUE, default = 0, tz = "Europe/Paris"),
    ds = array_of(date_node(format = c("iso8601", "eu_date"))),
    ts = array_of(time_node(tz = "America/New_York", format = c("unix", "iso8601", "rfc3339")))
  ))
  json <- paste0('{"ds": ["2024-03-15", "15/03/2024", 5], "ts": ["1710498600", "2024-11-03T01:30:00",',
                 ' "2024-03-15T10:30:00+01:00", 7]}')
  expected <- to_r(json, object_schema)
  single <- list(
    to_r('"2024-03-15"', date_node()),
    to_r('"2024-03-15T10:30:00"', time_node(tz = "Asia/Tokyo")),
    to_r("0", time_node())
  )
  masks <- list(
    structure = function(...) 1, c = function(...) "x", as.numeric = function(...) 1, as.double = function(...) 1,
    unclass = function(x) 1, floor = function(x) 0, as.Date = function(...) stop("masked"),
    as.Date.character = function(...) stop("masked"), as.POSIXct = function(...) stop("masked"),
    as.POSIXlt = function(...) stop("masked"), .POSIXct = function(...) stop("masked"),
    as.double.Date = function(x, ...) 1, as.double.POSIXct = function(x, ...) 1,
    as.Date.POSIXlt = function(x, ...) stop("masked")
  )
  with_globals(masks, {
    expect_identical(to_r(json, object_schema), expected)
    expect_identical(list(
      to_r('"2024-03-15"', date_node()),
      to_r('"2024-03-15T10:30:00"', time_node(tz = "Asia/Tokyo")),
      to_r("0", time_node())
    ), single)
  })
  # As a package attached with functions of the same names would.
  attach(masks, name = "mendora_test_masks", warn.conflicts = FALSE)
  on.exit(detach("mendora_test_masks"))
  expect_identical(to_r(json, object_schema), expected)
  expect_identical(expected$d, as.Date("2024-01-01"))
  expect_identical(expected$t, .POSIXct(0, tz = "Europe/Paris"))
})

test_that("a local time a zone shows twice or never gives one documented instant, whatever came before", {
  utc <- function(text) as.POSIXct(text, format = "%Y-%m-%d %H:%M:%S", tz = "UTC")
  rows <- list(
    # Clocks set back: the earlier instant, on the offset in force before.
    list("America/New_York", "2024-11-03T01:30:00", utc("2024-11-03 05:30:00")),
    list("America/New_York", "2024-11-03T01:00:00", utc("2024-11-03 05:00:00")),
    list("America/New_York", "2024-11-03T02:00:00", utc("2024-11-03 07:00:00")),
    list("Europe/Paris", "2024-10-27T02:30:00", utc("2024-10-27 00:30:00")),
    list("Australia/Sydney", "2024-04-07T02:30:00", utc("2024-04-06 15:30:00")),
    # Clocks set forward: moved on by the length of the gap.
    list("America/New_York", "2024-03-10T02:30:00", utc("2024-03-10 07:30:00")),
    list("Europe/Paris", "2024-03-31T02:00:00", utc("2024-03-31 01:00:00")),
    list("Australia/Sydney", "2024-10-06T02:30:00", utc("2024-10-05 16:30:00")),
    list("Australia/Lord_Howe", "2024-10-06T02:15:00", utc("2024-10-05 15:45:00")),
    # Plain times either side.
    list("America/New_York", "2024-11-03T00:59:59", utc("2024-11-03 04:59:59")),
    list("America/New_York", "2024-01-15T01:30:00", utc("2024-01-15 06:30:00")),
    list("Europe/Paris", "1970-01-01T00:00:00", utc("1969-12-31 23:00:00")),
    list("America/New_York", "1850-06-01T12:00:00", utc("1850-06-01 16:56:02"))
  )
  zones <- vapply(rows, `[[`, "", 1)
  texts <- vapply(rows, `[[`, "", 2)
  for (row in rows) {
    x <- to_r(json_text(row[[2]]), time_node(tz = row[[1]]))
    expect_identical(as.numeric(x), as.numeric(row[[3]]), info = paste(row[[1]], row[[2]]))
    expect_identical(attr(x, "tzone"), row[[1]])
  }
  # The same after other conversions in the same zone, alone or in an array.
  for (zone in unique(zones)) {
    mine <- texts[zones == zone]
    others <- c("2024-01-15T01:30:00", "2024-07-15T01:30:00", "2024-03-10T01:59:59")
    schema <- array_of(time_node(tz = zone))
    all <- to_r(paste0("[", paste(json_text(c(others, mine, others, rev(mine))), collapse = ","), "]"), schema)
    one_by_one <- lapply(c(others, mine, others, rev(mine)), function(t) to_r(json_text(t), time_node(tz = zone)))
    expect_identical(all, one_by_one, info = zone)
    expect_identical(vapply(all[length(others) + seq_along(mine)], as.numeric, 0),
                     vapply(rows[zones == zone], function(r) as.numeric(r[[3]]), 0), info = zone)
  }
})

test_that("a message shows a NUL as \\u0000 and cuts a long text so that R's reason survives", {
  # "a" then "é" repeated: byte 100 falls inside a character.
  accented <- paste0("a", strrep("\u00e9", 700))
  cut_accented <- paste0("a", strrep("\u00e9", 49), "[... 1302 more bytes]")
  long_pattern <- paste0(strrep("x", 300), "%Y")
  rows <- list(
    list('"2024-01-05\\u0000"', date_node(),
         "Could not parse '2024-01-05\\u0000' as date: Error parsing date: the text holds a NUL character, which an R string cannot hold"),
    list('["2024-01-05T00:00:00", "2024-01-05\\u0000x"]', array_of(time_node()),
         "Error at array index 1: Could not parse '2024-01-05\\u0000x' as datetime: Error parsing datetime: the text holds a NUL character, which an R string cannot hold"),
    list(json_text(accented), date_node(),
         sprintf("Could not parse '%s' as date: Failed to parse date '%s' with format '%%Y-%%m-%%d'", cut_accented, cut_accented)),
    list('"abc"', date_node(format = long_pattern),
         sprintf("Could not parse 'abc' as date: Failed to parse date 'abc' with format '%s[... 202 more bytes]'",
                 strrep("x", 100)))
  )
  for (row in rows) {
    message <- tryCatch(to_r(row[[1]], row[[2]]), error = conditionMessage)
    expect_identical(message, failure(row[[3]]))
    expect_true(validUTF8(message))
  }
  # Three quoted texts cut, nested array positions, and R's own reason: all kept.
  nested <- paste0("[[", json_text(accented), "]]")
  message <- tryCatch(to_r(nested, array_of(array_of(time_node(format = long_pattern)))), error = conditionMessage)
  expect_true(endsWith(message, sprintf("with format '%s[... 202 more bytes]'", strrep("x", 100))))
  expect_lt(nchar(message, "bytes"), 1000)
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
