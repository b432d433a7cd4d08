#!/bin/sh
# run.sh VEXL OUT: the C++ side-by-side lines, vexl's generated C++ against
# protobuf C++ (on the heap and on an arena), FlatBuffers C++, Cap'n Proto C++
# and msgpack-c++ on the records of bench/compare, built at plain -O2 -std=c++17
# with g++ (label cpp) and clang++ (label cpp-clang) where present, vexl's
# output with the strict warnings as errors. ROUNDS (default 31) sets the
# measured rounds. A vexl without the C++ target is reported on standard error
# and skipped.
set -eu
vexl=$1 out=$2
here=$(cd "$(dirname "$0")" && pwd)
peers=$here/../peers
rm -rf "$out/gen"
mkdir -p "$out/gen"
if ! "$vexl" -b "$out/gen" cpp "$here/../record.vexl" 2>"$out/vexl.err"; then
  echo "run.sh: cpp skipped, $vexl writes no C++: $(head -1 "$out/vexl.err")" >&2
  exit 0
fi
# protobuf's package is renamed so that its classes cannot meet vexl's
# namespace compare in one program; the wire format does not name it.
sed 's/^package compare;/package compare.pb;/' "$here/../record.proto" >"$out/gen/record.proto"
protoc -I"$out/gen" --cpp_out="$out/gen" "$out/gen/record.proto"
flatc --cpp -o "$out/gen" "$here/../record.fbs"
cp "$here/../record.capnp" "$out/gen/"
capnp compile --src-prefix="$out/gen" -oc++:"$out/gen" "$out/gen/record.capnp"
strict="-Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wshadow -Werror"
for cxx in g++ clang++; do
  command -v $cxx >/dev/null || continue
  label=cpp
  cc=gcc
  [ $cxx = g++ ] || { label=cpp-clang; cc=clang; }
  o=$out/$cc
  mkdir -p "$o"
  # vexl's output, and compare.cpp, which includes its header, are built with
  # the flags that its users may hold it to; the peers' generated code keeps its
  # own warnings, and their drivers are held to -Wall -Wextra.
  $cxx -std=c++17 -O2 -c "$out/gen/record.pb.cc" -I"$out/gen" -o "$o/record.pb.o"
  $cxx -std=c++17 -O2 -c "$out/gen/record.capnp.c++" -I"$out/gen" -o "$o/record.capnp.o"
  for f in "$out/gen/Vexlin.cpp" "$here/compare.cpp"; do
    $cxx -std=c++17 -O2 $strict -I"$out/gen" -I"$peers" -c "$f" -o "$o/$(basename "$f" .cpp).o"
  done
  for f in "$here/protobuf.cpp" "$here/msgpack.cpp" "$peers/flatbuffers.cpp" "$peers/capnp.cpp"; do
    $cxx -std=c++17 -O2 -Wall -Wextra -Werror -I"$out/gen" -I"$peers" -c "$f" -o "$o/$(basename "$f" .cpp).o"
  done
  for f in harness reader values; do
    $cc -std=c99 -O2 -Wall -Wextra -Werror -I"$peers" -c "$peers/$f.c" -o "$o/$f.o"
  done
  $cxx "$o"/*.o -lprotobuf -lcapnp -lkj -o "$out/compare-$cc"
  "$out/compare-$cc" $label "${ROUNDS:-31}"
done
