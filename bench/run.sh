#!/usr/bin/env bash
# The whole benchmark in one command; writes bench/RESULTS.md and
# bench/throughput.png.
#
#   bash bench/run.sh [--quick] [--no-setup] [--batch-only]
#
# --quick      fewer and shorter samples, sizes up to 1-10 MB only (a smoke run)
# --no-setup   do not try to install the peers (bench/setup.sh)
# --batch-only the batches alone, with the two modes of the core and node's
#              figures they are judged against; prints the "Batches" section
#              and writes nothing in the tree
#
# Inputs come from ../shared/bench/data beside the repository (or the folder
# named by MENDORA_BENCH_DATA). The package is installed into a scratch
# library from a copy of the source tree, so nothing in the tree is built in
# place. A full run takes about 15 minutes.
set -eu

root="$(cd "$(dirname "$0")/.." && pwd)"
data="${MENDORA_BENCH_DATA:-$root/../shared/bench/data}"
quick=""
setup=1
batch_only=0
for arg in "$@"; do
  case "$arg" in
    -h|--help) sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    --quick) quick="--quick" ;;
    --no-setup) setup=0 ;;
    --batch-only) batch_only=1 ;;
    *) echo "unknown option: $arg" >&2; exit 2 ;;
  esac
done

if [ ! -d "$data" ]; then
  echo "benchmark data not found at $data: nothing to measure (set MENDORA_BENCH_DATA)"
  exit 0
fi
data="$(cd "$data" && pwd)"

work="$(mktemp -d "${TMPDIR:-/tmp}/mendora-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT
echo "scratch folder: $work"

if [ "$setup" -eq 1 ]; then
  echo "== peers"
  bash "$root/bench/setup.sh"
fi

echo "== installing mendora into a scratch library"
mkdir -p "$work/pkg" "$work/lib"
(cd "$root" && tar --exclude='*.o' --exclude='*.so' --exclude='./bench' --exclude='./.git' \
  --exclude='./tests/core/build' -cf - .) | (cd "$work/pkg" && tar -xf -)
R CMD INSTALL --no-multiarch --no-test-load -l "$work/lib" "$work/pkg" >"$work/install.log" 2>&1 || {
  cat "$work/install.log" >&2
  exit 1
}

core_tsv=""
if command -v cmake >/dev/null 2>&1; then
  echo "== core micro-benchmark"
  if cmake -S "$root/bench/core" -B "$work/core" >"$work/core-build.log" 2>&1 &&
     cmake --build "$work/core" -j2 >>"$work/core-build.log" 2>&1; then
    if [ "$batch_only" -eq 1 ]; then
      "$work/core/bench_core" "$data" --modes | tee "$work/core.tsv"
    else
      "$work/core/bench_core" "$data" $quick | tee "$work/core.tsv"
    fi
    core_tsv="$work/core.tsv"
  else
    echo "core micro-benchmark did not build (see below); skipped" >&2
    tail -20 "$work/core-build.log" >&2
  fi
else
  echo "cmake not found: core micro-benchmark skipped" >&2
fi

node_tsv=""
if command -v node >/dev/null 2>&1 && [ -d "$root/bench/node/node_modules/jsonrepair" ]; then
  echo "== jsonrepair in node"
  node "$root/bench/node/bench_jsonrepair.mjs" "$data" $quick | tee "$work/node.tsv"
  node_tsv="$work/node.tsv"
else
  echo "node or jsonrepair missing (bash bench/setup.sh installs it): node figures skipped" >&2
fi

echo "== batches"
Rscript "$root/bench/batch.R" --data "$data" --lib "$work/lib" --md "$work/batches.md" \
  ${node_tsv:+--node "$node_tsv"} ${core_tsv:+--core "$core_tsv"} $quick
[ "$batch_only" -eq 1 ] && exit 0

echo "== R comparisons"
Rscript "$root/bench/bench.R" --data "$data" --lib "$work/lib" --out "$root/bench" \
  ${core_tsv:+--core "$core_tsv"} ${node_tsv:+--node "$node_tsv"} --batches "$work/batches.md" \
  --node_modules "$root/bench/node/node_modules" $quick
