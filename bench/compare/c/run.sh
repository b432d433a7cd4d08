#!/bin/sh
# run.sh VEXL OUT: the C side-by-side lines, vexl's generated C against protobuf-c on
# the records of bench/compare, built at plain -O2 with gcc (label c) and clang
# (label c-clang) where present. ROUNDS (default 31) sets the measured rounds.
set -eu
vexl=$1 out=$2
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$out/gen"
mkdir -p "$out/gen"
"$vexl" -b "$out/gen" c "$here/../record.vexl"
protoc-c -I"$here/.." --c_out="$out/gen" "$here/../record.proto"
for cc in gcc clang; do
  command -v $cc >/dev/null || continue
  label=c
  [ $cc = gcc ] || label=c-$cc
  # protobuf-c's generated file keeps its own dialect; the vexl side and the
  # harness are strict C99.
  $cc -O2 -c "$out/gen/record.pb-c.c" -I"$out/gen" -o "$out/pb-$cc.o"
  $cc -std=c99 -O2 -Wall -Wextra -Wpedantic -Werror -c "$out/gen/Vexlin.c" -o "$out/vexlin-$cc.o"
  $cc -std=c99 -O2 -Wall -Wextra -Werror -I"$out/gen" -c "$here/compare.c" -o "$out/compare-$cc.o"
  $cc "$out/compare-$cc.o" "$out/vexlin-$cc.o" "$out/pb-$cc.o" -lprotobuf-c -o "$out/compare-$cc"
  "$out/compare-$cc" $label "${ROUNDS:-31}"
done
