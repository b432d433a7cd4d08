#!/bin/sh
# examples.sh VEXL SOURCE_DIR TMP: vexl's ECMAScript output for examples/ must be the one
# checked in under examples/gen/js. To take a change on purpose, run
#   vexl -b examples/gen/js js examples
set -eu
vexl=$1 src=$2 tmp=$3
rm -rf "$tmp"
"$vexl" -b "$tmp" js "$src/examples"
diff -r "$src/examples/gen/js" "$tmp"
