#!/usr/bin/env bash
# Runs the whole R test suite against the package built with
# AddressSanitizer and UndefinedBehaviorSanitizer (gcc). R itself is not
# instrumented, so the ASan runtime is preloaded into it; leak detection is
# off because R leaves its own memory to the operating system at exit, while
# any invalid access or undefined behaviour stops the run with a report.
#
#   tools/sanitize-tests.sh            exit 0 only with every test passing
#                                      and no sanitizer report
# MENDORA_SANITIZE_KEEP=1 keeps the work folder (install log, reports).
set -u
cd "$(dirname "$0")/.."

work=$(mktemp -d /tmp/mendora-sanitize.XXXXXX)
[ -n "${MENDORA_SANITIZE_KEEP:-}" ] || trap 'rm -rf "$work"' EXIT

flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g -O1"
cat >"$work/Makevars" <<MAKEVARS
CC = gcc
CXX = g++
CXX17 = g++
CFLAGS = $flags
CXXFLAGS = $flags
CXX17FLAGS = $flags
LDFLAGS = -fsanitize=address,undefined
MAKEVARS

libasan=$(gcc -print-file-name=libasan.so)
[ -e "$libasan" ] || { echo "no libasan for gcc (install libasan8 / gcc)"; exit 1; }

# A clean copy, so that no object built without sanitizers is reused.
mkdir -p "$work/pkg" "$work/lib" "$work/reports"
tar --exclude=.git --exclude='*.o' --exclude='*.so' --exclude='tests/core/build*' -cf - . | tar -xf - -C "$work/pkg"
# The install's own load test would run without the preloaded runtime.
if ! R_MAKEVARS_USER="$work/Makevars" R CMD INSTALL --no-multiarch --no-test-load -l "$work/lib" "$work/pkg" \
    >"$work/install.log" 2>&1; then
  cat "$work/install.log"
  echo "the sanitized package did not install"
  exit 1
fi
grep -q -- '-fsanitize=address' "$work/install.log" || { echo "the sanitizer flags did not reach the build"; exit 1; }

echo "running the R test suite under ASan+UBSan"
LD_PRELOAD="$libasan" \
ASAN_OPTIONS="detect_leaks=0:halt_on_error=1:abort_on_error=1:detect_stack_use_after_return=0:log_path=$work/reports/asan" \
UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:log_path=$work/reports/ubsan" \
MENDORA_TEST_LIB="$work/lib" MENDORA_TEST_SUMMARY="$work/summary" NOT_CRAN=true \
  Rscript --vanilla tools/run-r-tests.R 2>&1 | tee "$work/test.log"
status=${PIPESTATUS[0]}

# ASan writes to the report files; UBSan may write to the error stream.
grep -E 'runtime error:|ERROR: (Address|UndefinedBehavior)Sanitizer' "$work/test.log" >"$work/reports/from-output" ||
  rm -f "$work/reports/from-output"
reports=$(find "$work/reports" -type f | sort)
if [ -n "$reports" ]; then
  for report in $reports; do
    echo "== sanitizer report $report"
    cat "$report"
  done
fi
read -r passed failed skipped <<<"$(cat "$work/summary" 2>/dev/null || echo "0 1 0")"
echo "$passed passed, $failed failed, $skipped skipped"
if [ "$status" -ne 0 ] || [ -n "$reports" ] || [ "$failed" -ne 0 ]; then
  echo "sanitized test run: FAILED"
  exit 1
fi
echo "sanitized test run: clean"
