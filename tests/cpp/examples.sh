#!/bin/sh
# examples.sh VEXL SOURCE OUT: regenerates the C++ output of examples/ and fails on any
# difference from the checked-in examples/gen/cpp. With VEXL_UPDATE=1 it rewrites them.
set -eu
vexl=$1 src=$2 out=$3
rm -rf "$out"
"$vexl" -b "$out" cpp "$src/examples"
if [ "${VEXL_UPDATE:-}" = 1 ]; then
  rm -rf "$src/examples/gen/cpp"
  mkdir -p "$src/examples/gen"
  cp -R "$out" "$src/examples/gen/cpp"
  exit 0
fi
diff -r "$src/examples/gen/cpp" "$out"
