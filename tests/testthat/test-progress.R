# Long batches in interactive sessions run in chunks so that a progress bar
# can advance between them; the chunks must join into exactly what one
# native call gives. Tests run the chunked runner directly with small chunks:
# they are not interactive, and repair_json() itself makes its one call.

one_call <- function(x, schema = NULL, as = "text", stop_at_first = FALSE, int64 = "double", threads = 1L,
                     repair = "standard") {
  .Call(wrap__repair_json_batch, x, schema, as, stop_at_first, int64, threads, repair)
}

in_chunks <- function(x, schema = NULL, as = "text", stop_at_first = FALSE, chunk_size = 3L,
                      advance = function(done) NULL) {
  batch_run_in_chunks(x, schema, as, stop_at_first, "double", 1L, "standard",
                      chunk_size = chunk_size, advance = advance)
}

record <- schema("object", fields = list(
  id = schema("integer"),
  when = schema("date"),
  at = schema("timestamp", tz = "Asia/Tokyo"),
  level = schema("enum", values = c("low", "high")),
  tags = schema("array", items = schema("string"))
))
records <- schema("array", items = record)

progress_replies <- c(
  "{id: 1, when: '2024-03-15', at: '2024-03-15T10:00:00', level: 'low', tags: ['a'],}",
  '{"id": "x"}',
  NA,
  "Sure: ```json\n[{\"id\": 2, \"level\": \"high\"}, {\"id\": 3}]\n```",
  "[1, 2",
  '{"id": 4, "tags": []}',
  "",
  "[{id: 5}, {id: 6, when: 'not a date'}]",
  '{"id": 7, "level": "medium"}',
  '{"when": "2024-01-01"}'
)

test_that("chunks join into the one call's value and failures, for every form and chunk size", {
  forms <- list(
    list(as = "text", schema = NULL),
    list(as = "objects", schema = NULL),
    list(as = "text", schema = record),
    list(as = "objects", schema = record),
    list(as = "data.frame", schema = record),
    list(as = "data.frame", schema = records),
    list(as = "data.frame", schema = MendoraSchemaBuilt$new(records))
  )
  for (form in forms) {
    whole <- one_call(progress_replies, form$schema, form$as)
    for (chunk_size in c(1L, 3L, 4L, 10L, 11L)) {
      label <- paste(form$as, !is.null(form$schema), chunk_size)
      expect_identical(in_chunks(progress_replies, form$schema, form$as, chunk_size = chunk_size), whole,
                       label = label)
    }
  }
})

test_that("a failure that ends the call is reported at its position in the whole batch", {
  # The call reports the first failure; later ones in its chunk may be listed.
  first_failure <- function(out) lapply(out[-1L], `[`, 1L)
  for (as in c("text", "objects")) {
    whole <- one_call(progress_replies, record, as, stop_at_first = TRUE)
    chunked <- in_chunks(progress_replies, record, as, stop_at_first = TRUE, chunk_size = 4L)
    expect_identical(first_failure(chunked), first_failure(whole), label = as)
    expect_identical(chunked[[2L]][1L], 2)
  }
  unrepairable <- "{'a': 'say \\'hi\\''}"
  later <- c(rep("{id: 1}", 7), unrepairable, "{id: 2}")
  expect_identical(first_failure(in_chunks(later, stop_at_first = TRUE, chunk_size = 3L)),
                   first_failure(one_call(later, stop_at_first = TRUE)))
  expect_identical(in_chunks(later, stop_at_first = TRUE, chunk_size = 3L)[[2L]][1L], 8)

  refused <- in_chunks(progress_replies, schema = "x", chunk_size = 3L)
  expect_identical(refused, one_call(progress_replies, schema = "x"))
})

test_that("the bar advances after each chunk, to the whole batch", {
  seen <- integer(0)
  in_chunks(progress_replies, chunk_size = 4L, advance = function(done) seen <<- c(seen, done))
  expect_identical(seen, c(4L, 8L, 10L))
})

test_that("scripts and tests run the one call; the bar needs a long interactive batch", {
  # This suite runs non-interactively, as scripts do.
  expect_false(batch_shows_progress(TRUE, 1e6, "text", NULL))
  expect_false(batch_shows_progress(FALSE, 1e6, "text", NULL))
  expect_identical(batch_chunk_size(20000L), batch_progress_min_chunk)
  expect_identical(batch_chunk_size(1e7), 100000L)
  for (bad in list(NA, "yes", c(TRUE, FALSE), 1)) {
    expect_mendora_error(repair_json("{}", progress = bad), "argument", "`progress` must be TRUE or FALSE.")
  }
  expect_identical(repair_json(c("{a: 1}", "[2"), progress = FALSE), repair_json(c("{a: 1}", "[2"), progress = TRUE))
})

test_that("threads beyond the cores are cut to them, with one message per session", {
  old <- thread_cap_notice$shown
  on.exit(thread_cap_notice$shown <- old)
  thread_cap_notice$shown <- NULL
  expect_message(
    expect_identical(batch_threads_within_cores(64L, cores = 2L), 2L),
    "`threads = 64` is more than the 2 cores available; using 2 (shown once per session).",
    fixed = TRUE
  )
  expect_silent(expect_identical(batch_threads_within_cores(8L, cores = 2L), 2L))
  expect_silent(expect_identical(batch_threads_within_cores(2L, cores = 2L), 2L))
  expect_silent(expect_identical(batch_threads_within_cores(3L, cores = NA_integer_), 3L))
  # The native batch itself still takes any count: its result does not depend on it.
  for (threads in c(3L, 8L)) {
    expect_identical(one_call(progress_replies, record, "data.frame", threads = threads),
                     one_call(progress_replies, record, "data.frame"), label = threads)
  }
})
