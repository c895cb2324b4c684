# Batches spread over worker processes: the functions and a schema definition
# travel and work there; a built-schema handle arrives empty and is refused.

replies <- c(
  "{id: 1, tags: ['a',], when: '2024-03-15'}",
  "Sure!\n```json\n{'id': '2', 'tags': [], 'when': '2024-03-16'}\n```",
  "{\"id\": 3, \"tags\": [\"b\", \"c\"], \"when\": \"2024-03-17\"",
  "{id: 4, when: None}"
)
definition <- schema("object", fields = list(
  id = schema("integer", required = TRUE),
  tags = schema("array", items = schema("string")),
  when = schema("date")
))

# Functions sent to workers carry their environment along: the global one
# keeps the test's own objects out of the message.
repair_batch <- function(replies, schema) {
  lapply(replies, mendora::repair_json_str, schema = schema, return_objects = TRUE)
}
environment(repair_batch) <- globalenv()

use_handle_in_worker <- function(handle, definition) {
  list(
    type = typeof(handle),
    repair = tryCatch(mendora::repair_json_str("{id: 1}", schema = handle), error = conditionMessage),
    format = tryCatch(handle$format(), error = conditionMessage),
    rebuilt = mendora::repair_json_str("{id: '1'}", schema = mendora::MendoraSchemaBuilt$new(definition))
  )
}
environment(use_handle_in_worker) <- globalenv()

set_library_paths <- function(paths) invisible(.libPaths(paths))
environment(set_library_paths) <- globalenv()

test_that("socket workers repair a batch with the definition; a handle arrives with a null address", {
  skip_on_cran()
  skip_if_not_installed("parallel")
  cluster <- parallel::makeCluster(2, type = "PSOCK")
  on.exit(parallel::stopCluster(cluster))
  # Workers find the package where this session found it.
  parallel::clusterCall(cluster, set_library_paths, .libPaths())
  parallel::clusterEvalQ(cluster, library(mendora))

  chunks <- split(replies, rep(1:2, length.out = length(replies)))
  from_workers <- parallel::clusterApply(cluster, chunks, repair_batch, schema = definition)
  expect_identical(unname(from_workers), lapply(chunks, repair_batch, schema = definition), ignore_attr = TRUE)
  expect_identical(from_workers[[1]][[1]]$when, as.Date("2024-03-15"))

  handle <- MendoraSchemaBuilt$new(definition)
  seen_by_worker <- parallel::clusterCall(cluster, use_handle_in_worker, handle, definition)[[1]]
  expect_identical(seen_by_worker$type, "externalptr")
  expect_identical(seen_by_worker$repair, "Invalid schema: Schema must be a list")
  expect_match(seen_by_worker$format, "^expected non-null pointer in externalptr, instead ")
  expect_identical(seen_by_worker$rebuilt, '{"id":1}')
})

test_that("forked workers repair a batch with the definition", {
  skip_on_cran()
  skip_on_os("windows")
  skip_if_not_installed("parallel")
  from_forks <- parallel::mclapply(replies, repair_json_str, schema = definition, return_objects = TRUE,
                                   mc.cores = 2)
  expect_identical(from_forks, repair_batch(replies, definition))
})
