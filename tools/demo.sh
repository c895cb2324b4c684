#!/usr/bin/env bash
# Checks what building needs (R and a C++17 compiler; the package imports no
# R package and the demo needs none of the test dependencies), builds and
# installs mendora into a temporary library (the working tree and the user's
# R library stay untouched), and runs tools/demo.R on a realistic model reply.
set -eu
cd "$(dirname "$0")/.."

bash tools/install-deps.sh build

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/source" "$work/lib"
# Building from a clean copy keeps object files out of the working tree.
tar --exclude=.git --exclude='*.o' --exclude='*.so' --exclude=tests/core/build -cf - . |
  tar -xf - -C "$work/source"

echo "Installing mendora (this compiles the C++ library)..."
if ! R CMD INSTALL --no-multiarch -l "$work/lib" "$work/source" >"$work/install.log" 2>&1; then
  cat "$work/install.log"
  echo "the R package did not install" >&2
  exit 1
fi
echo

MENDORA_DEMO_LIB="$work/lib" Rscript --vanilla tools/demo.R
