#!/bin/sh
# run.sh VEXL OUT: the C side-by-side lines, vexl's generated C against protobuf-c,
# msgpack-c, and the C++ libraries of FlatBuffers and Cap'n Proto, on the records of
# bench/compare, built at plain -O2 with gcc/g++ (label c) and clang/clang++ (label
# c-clang) where present. ROUNDS (default 31) sets the measured rounds.
set -eu
vexl=$1 out=$2
here=$(cd "$(dirname "$0")" && pwd)
peers=$here/../peers
rm -rf "$out/gen"
mkdir -p "$out/gen"
"$vexl" -b "$out/gen" c "$here/../record.vexl"
protoc-c -I"$here/.." --c_out="$out/gen" "$here/../record.proto"
flatc --cpp -o "$out/gen" "$here/../record.fbs"
cp "$here/../record.capnp" "$out/gen/"
capnp compile --src-prefix="$out/gen" -oc++:"$out/gen" "$out/gen/record.capnp"
for cc in gcc clang; do
  command -v $cc >/dev/null || continue
  label=c
  cxx=g++
  [ $cc = gcc ] || { label=c-$cc; cxx=clang++; }
  o=$out/$cc
  mkdir -p "$o"
  # protobuf-c's generated file keeps its own dialect; the vexl side and the
  # harness are strict C99, the C++ peers C++17.
  $cc -O2 -c "$out/gen/record.pb-c.c" -I"$out/gen" -o "$o/pb.o"
  $cc -std=c99 -O2 -Wall -Wextra -Wpedantic -Werror -c "$out/gen/Vexlin.c" -o "$o/vexlin.o"
  for f in "$here/compare.c" "$here/msgpack.c" "$peers/harness.c" "$peers/reader.c" "$peers/values.c"; do
    $cc -std=c99 -O2 -Wall -Wextra -Werror -I"$out/gen" -I"$peers" -c "$f" -o "$o/$(basename "$f" .c).o"
  done
  $cxx -std=c++17 -O2 -c "$out/gen/record.capnp.c++" -I"$out/gen" -o "$o/record.capnp.o"
  for f in flatbuffers capnp; do
    $cxx -std=c++17 -O2 -Wall -Wextra -Werror -I"$out/gen" -I"$peers" -c "$peers/$f.cpp" -o "$o/peer-$f.o"
  done
  $cxx "$o"/*.o -lprotobuf-c -lmsgpackc -lcapnp -lkj -o "$out/compare-$cc"
  "$out/compare-$cc" $label "${ROUNDS:-31}"
done
