#!/usr/bin/env bash
# Runs the whole R test suite under valgrind (R -d valgrind) against a plain
# build of the package, then reads valgrind's log: any invalid read or write,
# use of uninitialised memory, invalid free, or definite leak whose stack
# passes through the package's library fails the run. R's own allocations
# that it never frees at exit are not the package's and are ignored.
#
#   tools/valgrind-tests.sh [TEST-FILTER]   e.g. "hostile" for one file
# The huge hostile inputs and the gctorture tests are skipped
# (MENDORA_UNDER_VALGRIND): valgrind runs them fifty times slower and they
# prove nothing new there.
# MENDORA_VALGRIND_KEEP=1 keeps the work folder (install log, valgrind log).
set -u
cd "$(dirname "$0")/.."

command -v valgrind >/dev/null || { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq valgrind >/dev/null; }

filter=${1:-}
work=$(mktemp -d /tmp/mendora-valgrind.XXXXXX)
[ -n "${MENDORA_VALGRIND_KEEP:-}" ] || trap 'rm -rf "$work"' EXIT

# Debug information without optimisation surprises, so stacks name lines.
cat >"$work/Makevars" <<'MAKEVARS'
CXX17FLAGS = -g -O1 -fno-omit-frame-pointer
MAKEVARS

mkdir -p "$work/pkg" "$work/lib"
tar --exclude=.git --exclude='*.o' --exclude='*.so' --exclude='tests/core/build*' -cf - . | tar -xf - -C "$work/pkg"
if ! R_MAKEVARS_USER="$work/Makevars" R CMD INSTALL --no-multiarch -l "$work/lib" "$work/pkg" >"$work/install.log" 2>&1; then
  cat "$work/install.log"
  echo "the package did not install"
  exit 1
fi

cat >"$work/run.R" <<RSCRIPT
.libPaths(c("$work/lib", .libPaths()))
suppressPackageStartupMessages(library(mendora))
results <- testthat::test_dir("tests/testthat", package = "mendora", load_package = "installed",
  filter = if (nzchar("$filter")) "$filter" else NULL,
  reporter = testthat::SummaryReporter\$new(show_praise = FALSE), stop_on_failure = FALSE)
df <- as.data.frame(results)
writeLines(sprintf("%d %d %d", sum(df\$passed), sum(df\$failed) + sum(df\$error), sum(df\$skipped)), "$work/summary")
RSCRIPT

echo "running the R test suite under valgrind (slow)"
# The script comes through a pipe and is sourced whole: a script file given
# with -f shares its read position with the worker processes some tests
# start, and their exit can move it back so that R reads lines twice.
echo "source('$work/run.R', echo = TRUE)" |
  MENDORA_UNDER_VALGRIND=1 NOT_CRAN=true R --vanilla --quiet --no-echo \
  -d "valgrind --error-exitcode=0 --leak-check=full --show-leak-kinds=definite --errors-for-leak-kinds=definite --track-origins=yes --num-callers=40 --log-file=$work/valgrind.log" \
  >"$work/r.log" 2>&1
status=${PIPESTATUS[1]}
tail -n 5 "$work/r.log"

# Valgrind's log in records (blank-separated once the "==pid==" prefix is
# gone); keep the findings whose stack passes through the package: a frame
# in one of its source files (shown by base name), its namespace or its
# library.
own_frames=$(find src -name '*.cpp' -o -name '*.h' | sed -E 's|.*/||; s/\./\\./g' | sort -u | paste -sd'|')
report=$(sed -E 's/^==[0-9]+== ?//' "$work/valgrind.log" | awk -v RS= -v own="[(](${own_frames}):[0-9]+[)]|mendora" '
  $0 ~ own && (/Invalid (read|write|free)/ || /uninitialised/ || /Mismatched free/ || /definitely lost in/ || /Source and destination overlap/) { print; print "" }
')
grep -E 'ERROR SUMMARY|definitely lost:' "$work/valgrind.log" | tail -n 2

read -r passed failed skipped <<<"$(cat "$work/summary" 2>/dev/null || echo "0 1 0")"
echo "$passed passed, $failed failed, $skipped skipped"
if [ -n "$report" ]; then
  echo "== findings in the package's code"
  echo "$report"
fi
if [ "$status" -ne 0 ] || [ -n "$report" ] || [ "$failed" -ne 0 ]; then
  echo "valgrind test run: FAILED"
  exit 1
fi
echo "valgrind test run: clean"
