# bind_repairs(): a batch repaired in consecutive chunks, put back together,
# is the result of one call over the whole input, failures and their indices
# included; and the chunk recipes of the README run as written.

record <- schema("object", fields = list(id = schema("integer"), tag = schema("string")))
records <- schema("array", items = schema("object", fields = list(id = schema("integer"))))
pieces <- c(
  "{id: 1, tag: 'a',}", '{"id": "x"}', NA, "{id: ", '[{"id": 2}, {"id": 3}]', "[]",
  '{"id": 4, "tag": "b", "extra": [1]}', "Here: ```json\n{\"id\": 5}\n```", "[{id: 'y'}]"
)
x <- stats::setNames(rep(pieces, 3), paste0("r", seq_len(27)))

quietly_repair <- function(...) suppressWarnings(repair_json(...))

# The chunks as the README cuts them: consecutive pieces in order.
chunks_of <- function(x, n) {
  if (n == 1L) return(list(x))
  unname(split(x, cut(seq_along(x), n, labels = FALSE)))
}

test_that("chunks bound together give the whole input's result and problems", {
  cases <- list(
    text = list(schema = record, as = "text", repair = "standard"),
    objects = list(schema = record, as = "objects", repair = "standard"),
    frame = list(schema = record, as = "data.frame", repair = "standard"),
    frame_without_schema = list(schema = NULL, as = "data.frame", repair = "standard"),
    text_thorough = list(schema = NULL, as = "text", repair = "thorough")
  )
  for (case in names(cases)) {
    args <- cases[[case]]
    whole <- quietly_repair(x, args$schema, as = args$as, on_error = "na", repair = args$repair)
    for (n in c(1L, 4L, 27L)) {
      chunks <- chunks_of(x, n)
      parts <- lapply(chunks, function(chunk) {
        quietly_repair(chunk, args$schema, as = args$as, on_error = "na", repair = args$repair)
      })
      # Without a schema, replies that are arrays of records add a .reply
      # column, and the sizes are needed.
      bound <- suppressWarnings(bind_repairs(parts, sizes = lengths(chunks)))
      expect_equal(bound, whole, label = sprintf("%s in %d chunks", case, n))
      expect_identical(repair_problems(bound), repair_problems(whole), label = sprintf("%s in %d chunks", case, n))
    }
  }
})

test_that("a .reply column counts in the whole input, with the sizes of the chunks", {
  # Replies that give no row (an empty array) leave the rows unable to tell
  # how many replies a chunk had; `sizes` does.
  chunks <- chunks_of(x, 5)
  parts <- lapply(chunks, function(chunk) quietly_repair(chunk, records, as = "data.frame", on_error = "na"))
  whole <- quietly_repair(x, records, as = "data.frame", on_error = "na")
  bound <- suppressWarnings(bind_repairs(parts, sizes = lengths(chunks)))
  expect_identical(bound$.reply, whole$.reply)
  expect_equal(bound, whole)
  expect_identical(repair_problems(bound), repair_problems(whole))
  expect_mendora_error(
    bind_repairs(parts), "argument",
    paste(
      "Part 1 is a data frame with a .reply column, whose rows do not tell how many replies it had:",
      "give `sizes`, such as lengths(chunks)"
    )
  )
})

test_that("bound failures warn once over the whole input; results without failures bind quietly", {
  parts <- lapply(chunks_of(x, 3), function(chunk) quietly_repair(chunk, record, on_error = "na"))
  failed <- length(unique(repair_problems(quietly_repair(x, record, on_error = "na"))$index))
  expect_gt(failed, 0)
  expect_warning(bind_repairs(parts), paste0("^", failed, " of 27 replies failed; see repair_problems\\(\\)\\.$"))
  clean <- lapply(chunks_of(c('{"id": 1}', "{id: 2}", "[1]"), 2), repair_json)
  expect_silent(bound <- bind_repairs(clean))
  expect_identical(bound, repair_json(c('{"id": 1}', "{id: 2}", "[1]")))
  expect_identical(nrow(repair_problems(bound)), 0L)
})

test_that("parts that are not results of one form, or sizes that do not fit, are refused", {
  text <- repair_json(c("[1]", "[2]"))
  objects <- repair_json(c("[1]", "[2]"), as = "objects")
  cases <- list(
    list(quote(bind_repairs(text)), "`parts` must be a list of results of repair_json()"),
    list(quote(bind_repairs(list())), "`parts` must be a list of results of repair_json()"),
    list(quote(bind_repairs(list(text, objects))),
         "Every element of `parts` must be a result of repair_json() of the same form: part 2 is a list of objects where part 1 is text"),
    list(quote(bind_repairs(list(text, 1))),
         "Every element of `parts` must be a result of repair_json() of the same form: part 2 is something else where part 1 is text"),
    list(quote(bind_repairs(list(text, text), sizes = 2)),
         "`sizes` must give one whole number of at least 0 for each element of `parts`"),
    list(quote(bind_repairs(list(text, text), sizes = c(2, 3))), "Part 2 holds 2 replies, but `sizes` gives 3")
  )
  for (case in cases) expect_mendora_error(eval(case[[1]]), "argument", case[[2]])
})

# The README's recipes, as written there (the worker count and the replies
# aside).
customer <- schema("object", fields = list(name = schema("string"), orders = schema("integer")))
replies <- data.frame(reply = rep(c(
  "{name: 'Ann', orders: 3,}", '{"name": "Bo", "orders": "many"}', "Sure: {name: 'Cy', orders: '7'}", "{"
), 25))

# Forked before the mirai recipe runs: a fork after mirai's daemons have
# been used in the same session may lose its workers.
test_that("the README's parallel recipe binds forked chunks with their problems", {
  skip_on_cran()
  skip_on_os("windows")
  chunks <- split(replies$reply, cut(seq_along(replies$reply), 2, labels = FALSE))
  parts <- parallel::mclapply(chunks, function(chunk) {
    repair_json(chunk, customer, as = "data.frame", on_error = "na")
  }, mc.cores = 2)
  customers <- suppressWarnings(bind_repairs(parts))

  whole <- quietly_repair(replies$reply, customer, as = "data.frame", on_error = "na")
  expect_equal(customers, whole)
  expect_identical(repair_problems(customers), repair_problems(whole))
})

test_that("the README's mirai recipe binds chunks with their problems", {
  skip_on_cran()
  skip_if_not_installed("mirai")
  library_path <- dirname(find.package("mendora"))
  mirai::daemons(2)
  on.exit(mirai::daemons(0), add = TRUE)
  mirai::everywhere(.libPaths(c(library_path, .libPaths())), library_path = library_path)

  chunks <- split(replies$reply, cut(seq_along(replies$reply), 4, labels = FALSE))
  parts <- mirai::mirai_map(chunks, function(chunk, customer) {
    mendora::repair_json(chunk, customer, as = "data.frame", on_error = "na")
  }, .args = list(customer = customer))[]
  customers <- suppressWarnings(bind_repairs(parts))

  whole <- quietly_repair(replies$reply, customer, as = "data.frame", on_error = "na")
  expect_equal(customers, whole)
  expect_identical(repair_problems(customers), repair_problems(whole))
  expect_identical(repair_problems(customers)$index, seq(2L, 100L, 4L))
})
