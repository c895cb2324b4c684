# Checks the rooms of src/: which folder may include which, that the core
# stays free of R, and that src/Makevars and the core build list
# (tests/core/core_sources.cmake) name the same files.
#
# Run from the repository root: Rscript tools/check-layout.R
# Prints one line per breach and exits with 1 when there is any.

src <- "src"

# The repair engine's folders, lowest first. A folder may include itself and
# any folder before it; the two parsers stand side by side and never include
# each other. Files directly in repair/ (the driver, the payload search, the
# engine's error) sit on top of them all.
repair_layers <- list(
  "repair/base" = character(),
  "repair/text" = c("repair/base"),
  "repair/numbers" = c("repair/base", "repair/text"),
  "repair/json" = c("repair/base", "repair/text", "repair/numbers"),
  "repair/standard" = c("repair/base", "repair/text", "repair/numbers", "repair/json"),
  "repair/thorough" = c("repair/base", "repair/text", "repair/numbers", "repair/json"),
  "repair" = c("repair/base", "repair/text", "repair/numbers", "repair/json", "repair/standard", "repair/thorough")
)

# Folders outside repair/ that must not reach into some others: the pure
# batch workers know nothing of R or of the frames built from their output,
# and registration knows nothing of what the routines do.
forbidden <- list(
  "lib/batch_workers" = c("rhost", "lib/batch", "lib/calls", "lib/registration", "json_to_r", "schema"),
  "lib/registration" = c("lib/batch", "lib/batch_workers", "lib/calls", "schema", "json_to_r")
)

files <- list.files(src, pattern = "\\.(h|cpp)$", recursive = TRUE)
folder_of <- function(file) {
  dir <- dirname(file)
  if (identical(dir, ".")) "" else dir
}

local_includes <- function(file) {
  lines <- readLines(file.path(src, file), warn = FALSE)
  found <- regmatches(lines, regexpr('^#include "[^"]+"', lines))
  sub('^#include "([^"]+)"', "\\1", found)
}
system_includes <- function(file) {
  lines <- readLines(file.path(src, file), warn = FALSE)
  found <- regmatches(lines, regexpr("^#include <[^>]+>", lines))
  sub("^#include <([^>]+)>", "\\1", found)
}

includes <- setNames(lapply(files, local_includes), files)
breaches <- character()
breach <- function(...) breaches <<- c(breaches, paste0(...))

for (file in files) {
  from <- folder_of(file)
  for (target in includes[[file]]) {
    if (!target %in% files) {
      breach(file, ": includes ", target, ", which is not a file of src/")
      next
    }
    to <- folder_of(target)
    if (startsWith(from, "repair")) {
      if (!startsWith(to, "repair")) {
        breach(file, ": the repair engine includes ", target, " from outside repair/")
      } else if (to != from && !to %in% repair_layers[[from]]) {
        breach(file, ": ", from, "/ may not include ", target)
      }
    }
    for (guarded in names(forbidden)) {
      if (identical(from, guarded) && any(to == forbidden[[guarded]] | startsWith(to, paste0(forbidden[[guarded]], "/")))) {
        breach(file, ": ", guarded, "/ may not include ", target)
      }
    }
  }
}
unknown_folders <- setdiff(unique(vapply(files[startsWith(files, "repair")], folder_of, "")), names(repair_layers))
for (folder in unknown_folders) breach(folder, "/: a repair folder the layer list does not know")

# Whether a file reaches an R header, directly or through what it includes.
reaches_r <- new.env()
touches_r <- function(file) {
  if (!is.null(reaches_r[[file]])) return(reaches_r[[file]])
  reaches_r[[file]] <- FALSE  # a cycle adds nothing
  direct <- any(grepl("^R[_.A-Za-z]*\\.h$|^R_ext/|^Rinternals|^Rversion", system_includes(file))) ||
    any(startsWith(includes[[file]], "rhost/"))
  answer <- direct || any(vapply(intersect(includes[[file]], files), touches_r, logical(1)))
  reaches_r[[file]] <- answer
  answer
}

makevars <- readLines(file.path(src, "Makevars"), warn = FALSE)
objects <- regmatches(makevars, regexpr("[A-Za-z0-9_/]+\\.o", makevars))
built <- sub("\\.o$", ".cpp", objects)
cmake <- readLines(file.path("tests", "core", "core_sources.cmake"), warn = FALSE)
core <- sub("^\\s*\\$\\{SRC\\}/", "", grep("\\$\\{SRC\\}/", cmake, value = TRUE))

for (file in setdiff(files[endsWith(files, ".cpp")], built)) breach(file, ": not built by src/Makevars")
for (file in setdiff(built, files)) breach("src/Makevars names ", file, ", which does not exist")
for (file in setdiff(core, built)) breach("the core build list names ", file, ", which src/Makevars does not build")
for (file in core) if (file %in% files && touches_r(file)) breach(file, ": in the core build list but reaches an R header")
r_free <- built[built %in% files & !vapply(built[built %in% files], touches_r, logical(1))]
for (file in setdiff(r_free, core)) breach(file, ": free of R but missing from the core build list")
for (file in files[startsWith(files, "repair/") | startsWith(files, "lib/batch_workers/")]) {
  if (touches_r(file)) breach(file, ": reaches an R header")
}

# Variables of static storage that are not compile-time constants: function
# statics, and namespace-scope variables of the .cpp files. Each must be named
# in src/state_between_calls.h together with its file.
state_list <- paste(readLines(file.path(src, "state_between_calls.h"), warn = FALSE), collapse = "\n")
state_list <- gsub("\n//\\s*", " ", state_list)
static_variables <- function(file) {
  lines <- readLines(file.path(src, file), warn = FALSE)
  function_static <- regmatches(lines, regexec(
    "^\\s*(?:static|thread_local)\\s+(?!constexpr\\b|inline\\b|const char\\b|const ErrorFields\\b)[^=;(]*?\\b([A-Za-z_][A-Za-z0-9_]*)\\s*(?:=|;|\\{)",
    lines, perl = TRUE))
  names <- vapply(function_static, function(m) if (length(m) == 2) m[2] else NA_character_, "")
  if (endsWith(file, ".cpp")) {
    namespace_scope <- regmatches(lines, regexec(
      "^(?!using\\b|namespace\\b|template\\b|typedef\\b|struct\\b|class\\b|enum\\b|constexpr\\b|inline\\b|extern\\b|static_assert\\b|return\\b|const\\b|#)[A-Za-z_][A-Za-z0-9_:<>*, ]*[ *&]([a-z_][a-z0-9_]*)\\s*(?:=[^=]|;|\\(\"|\\($)",
      lines, perl = TRUE))
    found <- vapply(namespace_scope, function(m) if (length(m) == 2) m[2] else NA_character_, "")
    # A function whose parameters start on the next line looks the same as a
    # variable made by a constructor call; only the latter has no body.
    looks_like_function <- grepl("\\($", lines) & !grepl("^[A-Za-z_:]*FixedRSource ", lines)
    found[looks_like_function] <- NA_character_
    names <- c(names, found)
  }
  unique(names[!is.na(names)])
}
for (file in files) {
  for (name in static_variables(file)) {
    entry <- paste0("`", name, "`")
    named <- grepl(entry, state_list, fixed = TRUE) && grepl(paste0("(", file, ")"), state_list, fixed = TRUE)
    if (!named) breach(file, ": ", name, " lives between calls but src/state_between_calls.h does not list it")
  }
}

if (length(breaches)) {
  writeLines(breaches)
  quit(status = 1)
}
cat("layout: ", length(files), " files, includes and build lists agree\n", sep = "")
