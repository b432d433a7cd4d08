#!/bin/sh
# run.sh VEXL SOURCE_DIR OUT [ROUNDS]: ns/op and bytes/s of the generated C code for the
# representative record, built with gcc -O2 and clang -O2.
set -eu
vexl=$1 src=$2 out=$3 rounds=${4:-2000000}
rm -rf "$out/gen"
"$vexl" -b "$out/gen" c "$src/bench/c/record.vexl"
for cc in gcc clang; do
  $cc -std=c99 -O2 -Wall -Wextra -Wpedantic -Werror -I"$out/gen" "$out/gen/Vexlin.c" \
    "$src/bench/c/bench.c" -o "$out/bench-$cc"
  echo "== $cc -O2"
  "$out/bench-$cc" "$rounds"
done
