#!/bin/sh
# examples.sh VEXL SOURCE_DIR TMP: vexl's ECMAScript output for examples/ must be the one
# checked in under examples/gen/js. With VEXL_UPDATE=1 set, the output replaces the checked
# in files instead, to take a change on purpose.
set -eu
vexl=$1 src=$2 tmp=$3
rm -rf "$tmp"
"$vexl" -b "$tmp" js "$src/examples"
if [ "${VEXL_UPDATE:-}" = 1 ]; then
  rm -rf "$src/examples/gen/js"
  cp -R "$tmp" "$src/examples/gen/js"
  echo "examples.sh: examples/gen/js rewritten"
fi
diff -r "$src/examples/gen/js" "$tmp"
