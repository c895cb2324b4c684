#!/usr/bin/env bash
# Installs what mendora needs on a fresh Debian machine, and says what it
# installs. Safe to run again: it installs only what is missing.
#
#   bash tools/install-deps.sh build   what building and running the package
#                                      needs: R, a C++17 compiler and make
#                                      (checked; the package imports no R
#                                      package)
#   bash tools/install-deps.sh test    that, plus cmake and doctest for the
#                                      core tests and the R packages the test
#                                      suite uses (the default)
set -eu

purpose=${1:-test}
case "$purpose" in
  build | test) ;;
  *) echo "usage: bash tools/install-deps.sh [build|test]" >&2; exit 2 ;;
esac

# R itself and its compiler come first: nothing here can stand in for them.
if ! command -v R >/dev/null 2>&1; then
  echo "R is not installed: install R (Debian: r-base-dev) and run this again" >&2
  exit 1
fi
cxx=$(R CMD config CXX17 2>/dev/null | awk '{print $1}')
if [ -z "$cxx" ] || ! command -v "$cxx" >/dev/null 2>&1 || ! command -v make >/dev/null 2>&1; then
  echo "R has no working C++17 compiler and make: install them (Debian: r-base-dev) and run this again" >&2
  exit 1
fi

need_debs=()
if [ "$purpose" = test ]; then
  command -v cmake >/dev/null 2>&1 || need_debs+=(cmake)
  [ -f /usr/include/doctest/doctest.h ] || need_debs+=(doctest-dev)
  # ellmer reaches the network through the curl package, built against libcurl.
  command -v curl-config >/dev/null 2>&1 || need_debs+=(libcurl4-openssl-dev)
  # ... and its openssl package against libssl.
  [ -f /usr/include/openssl/ssl.h ] || need_debs+=(libssl-dev)
fi
if [ ${#need_debs[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ]; then
    echo "installing system packages: ${need_debs[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq >/dev/null
    apt-get install -y -qq "${need_debs[@]}" >/dev/null
  else
    echo "missing system packages (install them as root): ${need_debs[*]}" >&2
    exit 1
  fi
elif [ "$purpose" = test ]; then
  echo "system packages for the tests are present: cmake, doctest, libcurl and libssl headers"
fi

if [ "$purpose" = build ]; then
  echo "nothing to install for building and running mendora: R and its C++17 compiler ($cxx) are present"
  exit 0
fi

# Not --vanilla: the site profile holds the configured CRAN mirror. One
# package at a time, so that a failure is reported for the package it
# belongs to, with the reasons R gave; a failed one is tried once more, since
# a download can fail for passing reasons.
Rscript - <<'RSCRIPT'
need <- c("testthat", "bit64", "ellmer", "mirai")
installed <- function(p) requireNamespace(p, quietly = TRUE)
missing <- need[!vapply(need, installed, logical(1))]
if (!length(missing)) {
  cat("R packages for the tests are present:", paste(need, collapse = ", "), "\n")
  quit(status = 0)
}
cat("installing R packages:", paste(missing, collapse = ", "), "\n")

# The warnings and errors install.packages() raised for one package.
attempt <- function(p) {
  reasons <- character()
  withCallingHandlers(
    tryCatch(install.packages(p, quiet = TRUE), error = function(e) reasons <<- c(reasons, conditionMessage(e))),
    warning = function(w) {
      reasons <<- c(reasons, conditionMessage(w))
      invokeRestart("muffleWarning")
    }
  )
  unique(reasons)
}

failed <- list()
for (p in missing) {
  reasons <- attempt(p)
  if (!installed(p)) {
    cat("installing", p, "failed; trying once more\n")
    reasons <- c(reasons, attempt(p))
  }
  if (!installed(p)) failed[[p]] <- unique(reasons)
}
for (p in names(failed)) {
  # R's first line says what went wrong; the lines after it give advice.
  why <- if (length(failed[[p]])) paste(unique(sub("\n.*", "", failed[[p]])), collapse = "; ") else "no reason given"
  cat("could not install ", p, ": ", why, "\n", sep = "", file = stderr())
}
if (length(failed)) quit(status = 1)
cat("installed R packages:", paste(missing, collapse = ", "), "\n")
RSCRIPT
