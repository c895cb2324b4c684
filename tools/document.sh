#!/usr/bin/env bash
# Regenerates the help pages (man/) and NAMESPACE from the roxygen comments
# in R/, after installing roxygen2 if it is missing. The package is installed
# into a temporary library first and documented from there, so nothing is
# compiled inside the working tree. Commit the regenerated files.
set -eu
cd "$(dirname "$0")/.."

if ! Rscript -e 'quit(status = !requireNamespace("roxygen2", quietly = TRUE))' >/dev/null 2>&1; then
  if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null 2>&1; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq >/dev/null
    apt-get install -y -qq --no-install-recommends r-cran-roxygen2 >/dev/null
  else
    # Not --vanilla: the site profile holds the configured CRAN mirror.
    Rscript -e 'install.packages("roxygen2", quiet = TRUE)'
  fi
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/source" "$work/lib"
tar --exclude=.git --exclude='*.o' --exclude='*.so' --exclude='tests/core/build*' -cf - . |
  tar -xf - -C "$work/source"
if ! R CMD INSTALL --no-multiarch -l "$work/lib" "$work/source" >"$work/install.log" 2>&1; then
  cat "$work/install.log"
  echo "the R package did not install" >&2
  exit 1
fi

MENDORA_DOC_LIB="$work/lib" Rscript --vanilla -e '
  .libPaths(c(Sys.getenv("MENDORA_DOC_LIB"), .libPaths()))
  roxygen2::roxygenise(".", roclets = c("rd", "namespace"), load_code = roxygen2::load_installed)
'
