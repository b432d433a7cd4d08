#!/bin/sh
# examples.sh VEXL SOURCE OUT: regenerates the C output of examples/ and fails on any
# difference from the checked-in examples/gen/c.
set -eu
vexl=$1 src=$2 out=$3
rm -rf "$out"
"$vexl" -b "$out" c "$src/examples"
diff -r "$src/examples/gen/c" "$out"
