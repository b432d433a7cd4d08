#!/bin/sh
# examples.sh VEXL SOURCE_DIR OUT [-update]: regenerates the Java output of
# examples/ into OUT and compares it with examples/gen/java; -update
# (or VEXL_UPDATE=1) rewrites the checked-in copy instead.
set -eu
vexl=$1 src=$2 out=$3
rm -rf "$out"
"$vexl" -b "$out" java "$src/examples"
if [ "${4:-}" = "-update" ] || [ -n "${VEXL_UPDATE:-}" ]; then
	rm -rf "$src/examples/gen/java"
	mkdir -p "$src/examples/gen"
	cp -R "$out" "$src/examples/gen/java"
	exit 0
fi
diff -r "$src/examples/gen/java" "$out"
