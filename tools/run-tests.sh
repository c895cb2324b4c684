#!/usr/bin/env bash
# Installs what is needed, then runs every test: the C++ core's own tests
# (built without R) and the R test suite against a freshly installed package.
# Ends with one line "N passed, M failed, K skipped" and exits non-zero on any
# failure.
set -u
cd "$(dirname "$0")/.."

bash tools/install-deps.sh test || { echo "0 passed, 1 failed"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

core_passed=0
core_failed=0
core_skipped=0

# The rooms of src/ before anything is built: a breach there is one failure.
if Rscript --vanilla tools/check-layout.R; then
  core_passed=$((core_passed + 1))
else
  core_failed=$((core_failed + 1))
fi

# Adds one doctest run's counts to the core totals.
run_core_tests() {
  local program=$1 log="$work/$1.log"
  "$work/core/$program" --no-intro 2>&1 | tee "$log"
  local line cases passed failed skipped
  line=$(grep '^\[doctest\] assertions:' "$log" | tail -n 1)
  passed=$(sed -E 's/.*\| *([0-9]+) passed.*/\1/' <<<"$line")
  failed=$(sed -E 's/.*\| *([0-9]+) failed.*/\1/' <<<"$line")
  cases=$(grep '^\[doctest\] test cases:' "$log" | tail -n 1)
  skipped=$(sed -E 's/.*\| *([0-9]+) skipped.*/\1/' <<<"$cases")
  grep -q 'Status: SUCCESS' "$log" || [ "${failed:-0}" -gt 0 ] || failed=1
  core_passed=$((core_passed + ${passed:-0}))
  core_failed=$((core_failed + ${failed:-1}))
  core_skipped=$((core_skipped + ${skipped:-0}))
}

if cmake -S tests/core -B "$work/core" -DCMAKE_BUILD_TYPE=Release >"$work/cmake.log" 2>&1 &&
   cmake --build "$work/core" -j2 >>"$work/cmake.log" 2>&1; then
  # The tests as the machine runs them, then on the build without vector code.
  run_core_tests core_tests
  run_core_tests core_tests_portable
else
  cat "$work/cmake.log"
  echo "core tests did not build"
  core_failed=1
fi

# Install from a clean copy: objects left in src/ by an earlier in-place build
# would be reused by make even when a header they depend on has changed.
lib="$work/lib"
mkdir -p "$lib" "$work/pkg"
tar --exclude=.git --exclude='*.o' --exclude='*.so' --exclude='tests/core/build*' -cf - . | tar -xf - -C "$work/pkg"
r_summary="0 0 0"
if R CMD INSTALL --no-multiarch -l "$lib" "$work/pkg" >"$work/install.log" 2>&1; then
  MENDORA_SHARED="$(pwd)/../shared" MENDORA_TEST_LIB="$lib" MENDORA_TEST_SUMMARY="$work/r-summary" Rscript --vanilla tools/run-r-tests.R
  r_summary=$(cat "$work/r-summary" 2>/dev/null || echo "0 1 0")
else
  cat "$work/install.log"
  echo "the R package did not install"
  r_summary="0 1 0"
fi
read -r r_passed r_failed r_skipped <<<"$r_summary"

passed=$((core_passed + r_passed))
failed=$((core_failed + r_failed))
skipped=$((core_skipped + r_skipped))
echo "$passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
