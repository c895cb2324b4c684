# A batch split across processes: chunks repaired on two mirai daemons (local
# daemons over TCP, the engine that also drives remote hosts) give the same
# result as one local call.

test_that("chunks repaired on two mirai daemons give the result of one local call", {
  skip_if_not_installed("mirai")
  skip_on_cran()
  profile <- "mendora-batch-test"
  # Torn down however the test ends.
  on.exit(mirai::daemons(0, .compute = profile), add = TRUE)
  mirai::daemons(url = mirai::local_url(tcp = TRUE), .compute = profile)
  mirai::launch_local(2, .compute = profile)

  record <- schema("object", fields = list(id = schema("integer"), when = schema("date"), tag = schema("string")))
  pieces <- c(
    "{id: 1, when: '2024-03-15', tag: 'a',}", '{"id": "2", "tag": "b"}', NA,
    "Here it is: ```json\n{\"id\": 3, \"when\": \"2024-01-01\"}\n```", '{"id": "x"}'
  )
  x <- rep(pieces, 40)
  names(x) <- paste0("r", seq_along(x))
  chunks <- split(x, rep(1:4, length.out = length(x)))
  library_path <- dirname(find.package("mendora"))
  repaired <- mirai::mirai_map(
    chunks,
    function(chunk, record, library_path) {
      .libPaths(c(library_path, .libPaths()))
      mendora::repair_json(chunk, record, as = "text", on_error = "na")
    },
    .args = list(record = record, library_path = library_path),
    .compute = profile
  )[]
  expect_false(any(vapply(repaired, inherits, NA, "errorValue")))
  combined <- unlist(lapply(unname(repaired), function(part) `attr<-`(part, "problems", NULL)))
  local <- suppressWarnings(repair_json(x, record, as = "text", on_error = "na"))
  expect_identical(combined[names(x)], `attr<-`(local, "problems", NULL))
  failed <- sort(unlist(lapply(unname(repaired), function(part) names(part)[repair_problems(part)$index])))
  expect_identical(failed, sort(names(x)[repair_problems(local)$index]))
})
