# The package as R loads it: the routine table, calls by symbol and by name,
# the metadata routines, the wrapper generator and the class accessors.

routine_table <- data.frame(
  name = c(
    "wrap__repair_json_str", "wrap__repair_json_file", "wrap__repair_json_raw",
    "wrap__repair_json_mode", "wrap__repair_json_batch",
    "wrap__get_schema_metadata", "wrap__make_schema_wrappers",
    "wrap__get_mendora_metadata", "wrap__make_mendora_wrappers", "wrap__read_json_schema_text",
    "wrap__MendoraSchemaBuilt__new", "wrap__MendoraSchemaBuilt__format"
  ),
  arguments = c(5L, 5L, 5L, 7L, 7L, 0L, 2L, 0L, 2L, 1L, 1L, 1L),
  stringsAsFactors = FALSE
)

call_routine <- function(routine, ...) {
  .Call(getNativeSymbolInfo(routine, "mendora"), ...)
}

evaluate_wrappers <- function(text) {
  env <- new.env(parent = asNamespace("mendora"))
  eval(parse(text = text, keep.source = FALSE), env)
  env
}

test_that("exactly the twelve .Call routines are registered, in table order", {
  routines <- getDLLRegisteredRoutines("mendora")
  calls <- routines$.Call
  expect_identical(names(calls), routine_table$name)
  expect_identical(unname(vapply(calls, `[[`, integer(1), "numParameters")), routine_table$arguments)
  expect_length(routines$.C, 0)
  expect_length(routines$.Fortran, 0)
  expect_length(routines$.External, 0)
})

test_that("routines are found by name, and only registered ones", {
  expect_identical(
    .Call("wrap__repair_json_str", '{"a":1,}', NULL, FALSE, TRUE, "double", PACKAGE = "mendora"),
    '{"a":1}'
  )
  expect_error(
    .Call("wrap__no_such_routine", PACKAGE = "mendora"),
    '"wrap__no_such_routine" not available for .Call() for package "mendora"',
    fixed = TRUE
  )
  expect_error(
    .Call("R_init_mendora", PACKAGE = "mendora"),
    '"R_init_mendora" not available for .Call() for package "mendora"',
    fixed = TRUE
  )
})

test_that("the metadata lists the functions and the class with their arguments", {
  metadata <- call_routine("wrap__get_mendora_metadata")
  expect_identical(metadata$name, "mendora")
  functions <- metadata$functions
  expect_identical(vapply(functions, `[[`, "", "routine"), routine_table$name[1:10])
  expect_identical(vapply(functions, `[[`, "", "name"), sub("^wrap__", "", routine_table$name[1:10]))
  expect_identical(vapply(functions, `[[`, NA, "hidden"), c(FALSE, FALSE, FALSE, rep(TRUE, 7)))
  expect_false(any(vapply(functions, `[[`, NA, "invisible")))

  str_args <- functions[[1]]$args
  expect_identical(
    vapply(str_args, `[[`, "", "name"),
    c("json_str", "schema", "return_objects", "ensure_ascii", "int64", "repair")
  )
  expect_identical(
    lapply(str_args, `[[`, "default"),
    list(NULL, "NULL", "FALSE", "TRUE", '"double"', 'c("standard", "thorough")')
  )
  expect_match(functions[[1]]$doc, "Repair malformed JSON strings", fixed = TRUE)
  expect_identical(
    lapply(functions[1:3], `[[`, "mode"),
    lapply(c("string", "file", "raw"), function(source) {
      list(routine = "wrap__repair_json_mode", source = source, plain_value = '"standard"')
    })
  )
  expect_true(all(vapply(functions[-(1:3)], function(f) is.null(f$mode), NA)))
  expect_identical(
    vapply(functions[[4]]$args, `[[`, "", "name"),
    c("source", "input", "schema", "return_objects", "ensure_ascii", "int64", "repair")
  )
  expect_identical(
    vapply(functions[[5]]$args, `[[`, "", "name"),
    c("x", "schema", "as", "stop_at_first", "int64", "threads", "repair")
  )

  class <- metadata$classes[[1]]
  expect_length(metadata$classes, 1)
  expect_identical(class$name, "MendoraSchemaBuilt")
  expect_identical(vapply(class$methods, `[[`, "", "routine"), routine_table$name[11:12])
  expect_identical(lapply(functions[[10]]$args, `[[`, "name"), list("text"))
  expect_identical(lapply(class$methods, function(m) vapply(m$args, `[[`, "", "name")), list("robj", "self"))

  schema <- call_routine("wrap__get_schema_metadata")
  expect_identical(schema$name, "schema")
  expect_identical(
    vapply(schema$functions, `[[`, "", "name"),
    c("get_schema_metadata", "make_schema_wrappers")
  )
  expect_identical(schema$classes, metadata$classes)
})

test_that("the generated wrappers define the visible functions and the class", {
  text <- call_routine("wrap__make_mendora_wrappers", TRUE, "mendora")
  expect_type(text, "character")
  expect_length(text, 1)
  env <- evaluate_wrappers(text)
  expect_setequal(ls(env, all.names = TRUE), c(
    "repair_json_str", "repair_json_file", "repair_json_raw", "MendoraSchemaBuilt",
    "$.MendoraSchemaBuilt", "[[.MendoraSchemaBuilt"
  ))
  expect_identical(formals(env$repair_json_raw), formals(repair_json_raw))
  expect_identical(names(formals(env$repair_json_file))[1], "path")
  expect_setequal(ls(env$MendoraSchemaBuilt), c("new", "format"))
  expect_false(grepl("PACKAGE", text, fixed = TRUE))
  expect_identical(env$repair_json_str("[1, 2,"), "[1,2]")
})

test_that("wrappers without symbols call by name with PACKAGE", {
  text <- call_routine("wrap__make_mendora_wrappers", FALSE, "mendora")
  lines <- strsplit(text, "\n", fixed = TRUE)[[1]]
  call_lines <- grep(".Call(", lines, fixed = TRUE, value = TRUE)
  call_lines <- call_lines[!startsWith(call_lines, "#")]
  # Each repair function holds two calls, its own routine's and the mode routine's.
  expect_length(call_lines, 8)
  expect_true(all(grepl('^ +\\.Call\\("wrap__[A-Za-z_]+", .*PACKAGE = "mendora"\\)$', call_lines)))
  env <- evaluate_wrappers(text)
  expect_identical(env$repair_json_raw(charToRaw("{a: 1}")), '{"a":1}')

  quoted <- call_routine("wrap__make_mendora_wrappers", FALSE, 'odd"name\\')
  expect_true(grepl('PACKAGE = "odd\\"name\\\\")', quoted, fixed = TRUE))
  expect_silent(parse(text = quoted, keep.source = FALSE))
})

# The generated wrappers with `.Call` replaced by a recorder of what it is given.
recording_wrappers <- function() {
  host <- new.env(parent = asNamespace("mendora"))
  host$calls <- list()
  host$.Call <- function(...) {
    host$calls[[length(host$calls) + 1]] <- list(...)
    NULL
  }
  env <- new.env(parent = host)
  eval(parse(text = call_routine("wrap__make_mendora_wrappers", FALSE, "mendora"), keep.source = FALSE), env)
  list(env = env, host = host)
}

test_that("the repair functions call their own routine unless `repair` asks for another mode", {
  recorder <- recording_wrappers()
  functions <- list(repair_json_str = "string", repair_json_file = "file", repair_json_raw = "raw")
  plain <- list(list(), list(repair = "standard"), list(repair = c("standard", "thorough")))
  other <- list(list(repair = "thorough"), list(repair = "deep"), list(repair = NA),
                list(repair = c(mode = "standard")), list(repair = list("standard")))
  for (name in names(functions)) {
    for (mode in c(plain, other)) {
      label <- paste(name, deparse1(mode))
      recorder$host$calls <- list()
      do.call(recorder$env[[name]], c(list("input", NULL, FALSE, TRUE, "double"), mode))
      expected <- if (any(vapply(plain, identical, NA, mode))) {
        list(paste0("wrap__", name), "input", NULL, FALSE, TRUE, "double", PACKAGE = "mendora")
      } else {
        list("wrap__repair_json_mode", functions[[name]], "input", NULL, FALSE, TRUE, "double", mode$repair,
             PACKAGE = "mendora")
      }
      expect_identical(recorder$host$calls, list(expected), label = label)
    }
  }
})

test_that("the mode routine repairs as the function it is named for and refuses other names", {
  reply <- '{"note": "two\nlines", "n": 1,}'
  path <- tempfile(fileext = ".json")
  on.exit(unlink(path))
  writeBin(charToRaw(reply), path)
  inputs <- list(string = reply, file = path, raw = charToRaw(reply))
  plain <- list(string = repair_json_str, file = repair_json_file, raw = repair_json_raw)
  for (source in names(inputs)) {
    for (mode in c("standard", "thorough")) {
      expected <- tryCatch(plain[[source]](inputs[[source]], repair = mode), error = conditionMessage)
      got <- tryCatch(call_routine("wrap__repair_json_mode", source, inputs[[source]], NULL, FALSE, TRUE, "double",
                                   mode), error = conditionMessage)
      expect_identical(got, expected, label = paste(source, mode))
    }
  }
  refused <- list(
    list(source = "str", message = '`source` must be one of "string", "file", "raw".'),
    list(source = "String", message = '`source` must be one of "string", "file", "raw".'),
    list(source = NA_character_, message = "Must not be NA."),
    list(source = 1, message = "Expected a character string, got a double vector: 1"),
    list(source = character(0), message = "Expected non zero length")
  )
  for (case in refused) {
    expect_mendora_error(
      call_routine("wrap__repair_json_mode", case$source, reply, NULL, FALSE, TRUE, "double", "thorough"),
      "argument", case$message, label = deparse1(case$source)
    )
  }
})

test_that("the schema module's wrappers hold only the class", {
  env <- evaluate_wrappers(call_routine("wrap__make_schema_wrappers", TRUE, "mendora"))
  expect_setequal(ls(env, all.names = TRUE), c("MendoraSchemaBuilt", "$.MendoraSchemaBuilt", "[[.MendoraSchemaBuilt"))
})

test_that("the committed R wrappers are the generator's output", {
  source_file <- test_path("..", "..", "R", "wrappers.R")
  skip_if_not(file.exists(source_file), "package sources not at hand")
  committed <- readLines(source_file, encoding = "UTF-8")
  generated <- strsplit(call_routine("wrap__make_mendora_wrappers", TRUE, "mendora"), "\n", fixed = TRUE)[[1]]
  expect_identical(tail(committed, length(generated)), generated)
})

test_that("the wrapper generators refuse bad arguments and R goes on", {
  cases <- list(
    list(args = list(NA, "mendora"), message = "Must not be NA."),
    list(args = list(TRUE, NA_character_), message = "Must not be NA."),
    list(args = list(1, "mendora"), message = "Expected a logical value, got a double vector: 1"),
    list(args = list(TRUE, 1), message = "Expected a character string, got a double vector: 1"),
    list(args = list(TRUE, character(0)), message = "Expected non zero length")
  )
  for (routine in c("wrap__make_mendora_wrappers", "wrap__make_schema_wrappers")) {
    for (case in cases) {
      expect_mendora_error(
        do.call(call_routine, c(list(routine), case$args)), "argument",
        case$message, label = paste(routine, deparse(case$args))
      )
    }
  }
  expect_type(call_routine("wrap__make_mendora_wrappers", TRUE, "mendora"), "character")
})

test_that("`$` and `[[` on a handle give the class's methods bound to it", {
  handle <- structure(list(), class = "MendoraSchemaBuilt")
  for (method in list(handle$format, handle[["format"]])) {
    expect_true(is.function(method))
    expect_identical(get("self", environment(method)), handle)
  }
  expect_null(handle$no_such_method)
})

test_that("a built schema prints and formats as its display text", {
  handle <- MendoraSchemaBuilt$new(list(type = "object", fields = list(a = list(type = "integer"))))
  expect_s3_class(handle, "MendoraSchemaBuilt")
  text <- handle$format()
  expect_identical(format(handle), text)
  expect_output(expect_invisible(print(handle)), text, fixed = TRUE)
  expect_identical(capture.output(print(handle)), strsplit(text, "\n", fixed = TRUE)[[1]])
})
