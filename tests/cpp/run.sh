#!/bin/sh
# run.sh VEXL SOURCE OUT EMIT [build]: generates the C++ code of the test fixtures with
# vexl, one run each, and builds it with g++ and clang++ at -std=c++17 and -std=c++20
# with the strict warnings, two of the four builds with -fno-exceptions, each header
# also alone; then runs the test programs of each build under AddressSanitizer and
# UndefinedBehaviorSanitizer: the shared vectors both ways (the clang++ C++20 build
# writes the records of the C++ encoder to EMIT, unless it is -), the behaviour cases
# over three separately generated outputs linked into one program, and the example of
# docs/cpp.md. With "build" it only builds the vector program, for read-cpp.
set -eu
vexl=$1 src=$2 out=$3 emit=$4 mode=${5:-all}
t=$src/tests/cpp
d=$src/tests/testdata

for tool in g++ clang++; do
  command -v $tool >/dev/null 2>&1 || { echo "run.sh: $tool is missing" >&2; exit 1; }
done

strict="-Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wshadow -Werror"
san="-g -O1 -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1

rm -rf "$out"
mkdir -p "$out"
"$vexl" -b "$out/gen/wire" cpp "$src/tests/vectors/wire.vexl"
sh "$t/fields.sh" "$out/gen/wire/Vexlin.hpp" >"$out/gen/wire/fields.inc"

if [ "$mode" = build ]; then
  mkdir -p "$out/clang++-20"
  clang++ -std=c++20 $strict $san -I"$out/gen/wire" "$out/gen/wire/Vexlin.cpp" "$t/vectors.cc" \
    -o "$out/clang++-20/vectors"
  exit 0
fi

"$vexl" -p shop/orders -b "$out/gen/names" cpp "$d/c_names.vexl" "$d/c_other.vexl"
"$vexl" -b "$out/gen/budget" cpp "$d/cpp_budget.vexl"
"$vexl" -b "$out/gen/unicode" cpp "$d/c_unicode.vexl"
"$vexl" -b "$out/gen/nested" cpp "$d/c_nested.vexl"
"$vexl" -b "$out/gen/plain" cpp "$d/c_plain.vexl"
# The example of docs/cpp.md, its program as the page shows it, over the quick-start
# schema (tests/docs/run.py runs it as the page says; here it gets the strict builds).
mkdir -p "$out/doc"
sed -n '/^```cpp$/,/^```$/p' "$src/docs/cpp.md" | sed '1d;$d' >"$out/doc/main.cpp"
"$vexl" -b "$out/gen/doc" cpp "$src/examples/quickstart/store.vexl"

outputs="wire names budget unicode nested plain doc"
gens=""
for g in $outputs; do gens="$gens $out/gen/$g/Vexlin.cpp"; done
gens="$gens $src/examples/gen/cpp/Vexlin.cpp"

# build CXX STD EXTRA OPT: one build and its runs, in OUT/CXX-STD; with OPT also every
# generated file optimised, where the compilers warn about more.
build() {
  cxx=$1 std=$2 extra=$3 opt=$4
  b="$out/$cxx-${std#c++}"
  mkdir -p "$b"
  flags="-std=$std $strict $extra"
  if [ -n "$opt" ]; then
    (cd "$b" && $cxx $flags -O2 -c $gens)
  fi
  # Each header alone.
  for g in $outputs; do
    $cxx $flags -fsyntax-only -x c++ /dev/null -include "$out/gen/$g/Vexlin.hpp"
  done
  for g in wire names budget doc; do
    $cxx $flags $san -c "$out/gen/$g/Vexlin.cpp" -o "$b/$g.o"
  done
  $cxx $flags $san -I"$out/gen/wire" "$t/vectors.cc" "$b/wire.o" -o "$b/vectors"
  $cxx $flags $san -I"$out/gen" "$t/behaviour.cc" "$b/wire.o" "$b/names.o" "$b/budget.o" \
    -o "$b/behaviour"
  $cxx $flags $san -I"$out/gen/doc" "$out/doc/main.cpp" "$b/doc.o" -o "$b/doc"
  if [ "$cxx-$std" = clang++-c++20 ] && [ "$emit" != - ]; then
    "$b/vectors" -emit "$emit" "$src"/tests/vectors/*.txt
  else
    "$b/vectors" "$src"/tests/vectors/*.txt
  fi
  "$b/behaviour"
  "$b/doc"
}

# sweep: every schema of the test fixtures that vexl takes, alone or with the file it
# refers to, compiles with the strict warnings.
sweep() {
  mkdir -p "$out/sweep"
  files=""
  for f in "$d"/*.vexl "$src"/tests/ecma/*.vexl "$src/examples/quickstart/store.vexl"; do
    n=$(basename "$f" .vexl)
    if "$vexl" -b "$out/sweep/$n" cpp "$f" 2>/dev/null; then files="$files $out/sweep/$n/Vexlin.cpp"; fi
  done
  i=0
  for pair in "go_cross_a go_cross_b" "reader_cross_school reader_cross_shop" "ecma_types ecma_other" \
      "ecma_hide_spot ecma_hide_town" "reader_split_a reader_split_b" "go_reserved go_time"; do
    i=$((i + 1))
    set -- $pair
    "$vexl" -b "$out/sweep/pair$i" cpp "$d/$1.vexl" "$d/$2.vexl"
    files="$files $out/sweep/pair$i/Vexlin.cpp"
  done
  g++ -std=c++17 $strict -fsyntax-only $files
  clang++ -std=c++20 $strict -fsyntax-only $files
  echo "$(echo $files | wc -w) outputs compile"
}

# The four builds and the sweep run side by side, each into its own log.
(set -e; sweep) >"$out/sweep.log" 2>&1 &
pids="$!:sweep"
for cfg in g++:c++17:-fno-exceptions:O2 g++:c++20:: clang++:c++17:: clang++:c++20:-fno-exceptions:O2; do
  IFS=: read -r cxx std extra opt <<CFG
$cfg
CFG
  (set -e; build "$cxx" "$std" "$extra" "$opt") >"$out/$cxx-${std#c++}.log" 2>&1 &
  pids="$pids $!:$cxx-${std#c++}"
done
status=0
for p in $pids; do
  if wait "${p%%:*}"; then r=ok; else r=FAILED status=1; fi
  echo "== ${p#*:} $r"
  cat "$out/${p#*:}.log"
done
exit $status
