#!/bin/sh
# run.sh VEXL SOURCE_DIR OUT [ROUNDS]: ns/op of the generated C++ code for the
# representative record of bench/c/record.vexl, beside the generated C code of the same
# record in the same process, built with g++ -O2 and clang++ -O2.
set -eu
vexl=$1 src=$2 out=$3 rounds=${4:-11}
rm -rf "$out/gen"
"$vexl" -b "$out/gen/cpp" cpp "$src/bench/c/record.vexl"
"$vexl" -b "$out/gen/c" c "$src/bench/c/record.vexl"
for cxx in g++ clang++; do
  case $cxx in g++) cc=gcc ;; *) cc=clang ;; esac
  $cc -std=c99 -O2 -c "$out/gen/c/Vexlin.c" -o "$out/c-$cc.o"
  $cxx -std=c++17 -O2 -Wall -Wextra -Werror -I"$out/gen" "$out/gen/cpp/Vexlin.cpp" \
    "$src/bench/cpp/bench.cc" "$out/c-$cc.o" -o "$out/bench-$cxx"
  echo "== $cxx -O2"
  "$out/bench-$cxx" "$rounds"
done
