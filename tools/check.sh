#!/usr/bin/env bash
# Builds the source package from a clean copy of the working tree and runs
# `R CMD check --as-cran` on the tarball, in a temporary directory, then
# prints the check's summary: its status line and every NOTE, WARNING and
# ERROR with its explanation. Exits non-zero when the check reports an ERROR
# or a WARNING.
#
#   bash tools/check.sh            # check; keep nothing
#   MENDORA_CHECK_KEEP=1 bash tools/check.sh   # keep the temporary directory
#
# The whole test suite runs, tests skipped on CRAN included (NOT_CRAN=true).
# The check of file timestamps asks a world-clock web service for the time,
# which this package's machines cannot reach, so it is turned off. R here
# compiles with -g, which makes the library about twenty times its size
# without debug information; the library is installed with its debug
# information stripped (its symbols stay, for the check of native calls),
# so that the size the check reports is the code's.
set -u
cd "$(dirname "$0")/.."

bash tools/install-deps.sh || exit 1

# Tools the check uses when they are there: qpdf (PDF size) and tidy (HTML
# validation of the help pages). Without them it notes that they are missing.
if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null 2>&1; then
  need=()
  command -v qpdf >/dev/null 2>&1 || need+=(qpdf)
  command -v tidy >/dev/null 2>&1 || need+=(tidy)
  if [ ${#need[@]} -gt 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    { apt-get update -qq && apt-get install -y -qq --no-install-recommends "${need[@]}"; } >/dev/null 2>&1 ||
      echo "could not install ${need[*]}; the check will note their absence"
  fi
fi

work=$(mktemp -d)
if [ "${MENDORA_CHECK_KEEP:-0}" = 1 ]; then
  echo "working in $work"
else
  trap 'rm -rf "$work"' EXIT
fi

mkdir -p "$work/mendora"
tar --exclude=.git --exclude='*.o' --exclude='*.so' --exclude='*.dll' --exclude='tests/core/build*' \
  --exclude=./build -cf - . | tar -xf - -C "$work/mendora"

cd "$work"
echo "== R CMD build"
if ! R CMD build --no-manual mendora >build.log 2>&1; then
  cat build.log
  echo "R CMD build failed"
  exit 1
fi
tail -n 3 build.log
tarball=$(ls mendora_*.tar.gz)

# The PDF manual needs LaTeX; where pdflatex is missing the manual is left
# out of the check instead of failing it.
manual=()
if ! command -v pdflatex >/dev/null 2>&1; then
  manual=(--no-manual)
  echo "pdflatex is not installed: checking without the PDF manual"
fi

strip_debug=false
command -v strip >/dev/null 2>&1 && strip_debug=true

echo "== R CMD check --as-cran $tarball"
NOT_CRAN=true \
_R_CHECK_SYSTEM_CLOCK_=FALSE \
_R_SHLIB_STRIP_=$strip_debug \
R_STRIP_SHARED_LIB="strip --strip-debug" \
MAKEFLAGS="${MAKEFLAGS:--j2}" \
  R CMD check --as-cran "${manual[@]}" "$tarball" >check.log 2>&1
status=$?

log=mendora.Rcheck/00check.log
if [ ! -f "$log" ]; then
  cat check.log
  echo "R CMD check did not run"
  exit 1
fi

echo
echo "== Summary"
# Every check line that did not end in OK, with the lines explaining it.
awk '
  /^\* / { show = ($0 ~ /\.\.\. *(NOTE|WARNING|ERROR)/ || $0 ~ /(NOTE|WARNING|ERROR)$/) }
  show { print }
' "$log"
grep -E '^Status:' "$log" || tail -n 5 check.log
if [ -f mendora.Rcheck/tests/testthat.Rout.fail ]; then
  echo "== Failed tests"
  tail -n 40 mendora.Rcheck/tests/testthat.Rout.fail
fi

if [ $status -ne 0 ] || grep -qE '^Status:.*(ERROR|WARNING)' "$log"; then
  exit 1
fi
