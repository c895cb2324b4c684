# A reply through repair_json(repair = "thorough") as text, as objects and
# under schema("any"), against the compact text it must give.
expect_thorough_roads <- function(reply, expected) {
  label <- paste0("reply: ", encodeString(reply))
  expect_identical(repair_json(reply, repair = "thorough"), expected, info = label)
  expect_identical(repair_json(reply, as = "objects", repair = "thorough"),
                   list(repair_json_str(expected, return_objects = TRUE)), info = label)
  expect_identical(repair_json(reply, schema("any"), repair = "thorough"), expected, info = label)
}

# Rows of c(reply, expected).
expect_thorough_table <- function(...) {
  for (row in list(...)) expect_thorough_roads(row[[1]], row[[2]])
}
