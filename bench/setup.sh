#!/usr/bin/env bash
# Installs what the benchmarks compare against; the package itself needs none
# of it. Safe to run again: only what is missing is installed.
#   R (CRAN): bench, jsonlite, yyjsonr, RcppSimdJson
#   node (npm): jsonrepair, into bench/node/node_modules
#   Debian: libsimdjson-dev, cmake (the core micro-benchmark's comparison)
set -eu
here="$(cd "$(dirname "$0")" && pwd)"

if [ "$(id -u)" -eq 0 ]; then
  need_debs=()
  [ -f /usr/include/simdjson.h ] || need_debs+=(libsimdjson-dev)
  command -v cmake >/dev/null 2>&1 || need_debs+=(cmake)
  if [ ${#need_debs[@]} -gt 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq >/dev/null
    apt-get install -y -qq "${need_debs[@]}" >/dev/null || echo "could not install: ${need_debs[*]}" >&2
  fi
elif [ ! -f /usr/include/simdjson.h ]; then
  echo "libsimdjson-dev is missing (install it as root); the core benchmark then runs without simdjson" >&2
fi

# Not --vanilla: the site profile holds the configured CRAN mirror.
Rscript -e '
  need <- c("bench", "jsonlite", "yyjsonr", "RcppSimdJson")
  missing <- need[!vapply(need, requireNamespace, logical(1), quietly = TRUE)]
  if (length(missing)) install.packages(missing, quiet = TRUE, Ncpus = 2)
  still <- need[!vapply(need, requireNamespace, logical(1), quietly = TRUE)]
  if (length(still)) message("not installed (their columns stay empty): ", paste(still, collapse = ", "))
'

if command -v npm >/dev/null 2>&1; then
  if [ ! -d "$here/node/node_modules/jsonrepair" ]; then
    (cd "$here/node" && npm install --no-audit --no-fund --no-package-lock --silent) || echo "npm install failed" >&2
  fi
else
  echo "node/npm not found: the jsonrepair comparison is skipped" >&2
fi
