#!/usr/bin/env bash
# Builds the libFuzzer targets (clang-14, ASan+UBSan), replays the saved
# regression inputs, then fuzzes each target in turn for the given time.
#
#   tools/fuzz.sh [SECONDS] [TARGET...]     default: 300 s, fuzz_repair fuzz_schema
#
# The growing corpus lives outside the repository (MENDORA_FUZZ_WORK, default
# /tmp/mendora-fuzz); only the small seed corpus is kept in tests/fuzz/seeds.
# A finding stops its run and is written to $MENDORA_FUZZ_WORK/artifacts/;
# once fixed, copy it into tests/fuzz/regressions/<repair|schema>/ so the
# core tests replay it from then on. MENDORA_FUZZ_FLAGS adds libFuzzer
# options (e.g. "-max_len=65536" for deeper and longer inputs).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-300}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(fuzz_repair fuzz_schema)

work=${MENDORA_FUZZ_WORK:-/tmp/mendora-fuzz}
build="$work/build"
mkdir -p "$work/artifacts"

# libFuzzer and the sanitizer runtimes for clang-14 come with Debian's
# libclang-rt-14-dev.
if ! command -v clang++-14 >/dev/null || ! ls /usr/lib/llvm-14/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq clang-14 libclang-rt-14-dev >/dev/null
fi

CC=clang-14 CXX=clang++-14 cmake -S tests/fuzz -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DMENDORA_FUZZ_ENGINE=libfuzzer >/dev/null
cmake --build "$build" -j2 >/dev/null

for target in "${targets[@]}"; do
  kind=${target#fuzz_}
  corpus="$work/corpus/$kind"
  mkdir -p "$corpus"
  regressions=(tests/fuzz/regressions/"$kind"/*)
  if [ -e "${regressions[0]}" ]; then
    echo "== $target: replaying ${#regressions[@]} regression inputs"
    if ! "$build/$target" -runs=1 "${regressions[@]}" >"$work/replay-$kind.log" 2>&1; then
      cat "$work/replay-$kind.log"
      exit 1
    fi
    echo "$(grep -c '^Executed' "$work/replay-$kind.log") replayed without a finding"
  fi
  echo "== $target: fuzzing for $seconds s"
  "$build/$target" \
    -dict=tests/fuzz/repair.dict \
    -max_total_time="$seconds" \
    -timeout=10 \
    -print_final_stats=1 \
    ${MENDORA_FUZZ_FLAGS:-} \
    -artifact_prefix="$work/artifacts/$target-" \
    "$corpus" "tests/fuzz/seeds/$kind"
done
