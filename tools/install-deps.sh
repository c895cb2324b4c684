#!/usr/bin/env bash
# Installs what building and testing mendora needs on a fresh Debian machine:
# the C++ test framework and cmake for the core tests, and the R packages the
# test suite uses. Safe to run again: it installs only what is missing.
set -eu

need_debs=()
command -v cmake >/dev/null 2>&1 || need_debs+=(cmake)
[ -f /usr/include/doctest/doctest.h ] || need_debs+=(doctest-dev)
# ellmer reaches the network through the curl package, built against libcurl.
command -v curl-config >/dev/null 2>&1 || need_debs+=(libcurl4-openssl-dev)
# ... and its openssl package against libssl.
[ -f /usr/include/openssl/ssl.h ] || need_debs+=(libssl-dev)
if [ ${#need_debs[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq >/dev/null
    apt-get install -y -qq "${need_debs[@]}" >/dev/null
  else
    echo "missing system packages (install them as root): ${need_debs[*]}" >&2
    exit 1
  fi
fi

# Not --vanilla: the site profile holds the configured CRAN mirror.
Rscript -e '
  need <- c("testthat", "bit64", "ellmer", "mirai")
  missing <- need[!vapply(need, requireNamespace, logical(1), quietly = TRUE)]
  if (length(missing)) install.packages(missing, quiet = TRUE)
  still <- need[!vapply(need, requireNamespace, logical(1), quietly = TRUE)]
  if (length(still)) stop("could not install: ", paste(still, collapse = ", "))
'
