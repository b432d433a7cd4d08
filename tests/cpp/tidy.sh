#!/bin/sh
# tidy.sh VEXL SOURCE OUT: clang-tidy over the C++ code of the test fixtures and of the
# examples, header included, with the bugprone, performance and cppcoreguidelines checks
# that fit generated code; every finding fails the test. Left out, each for its reason:
# - cppcoreguidelines-pro-bounds-pointer-arithmetic: the codec walks the caller's buffer
#   as a pointer and a length (C++17 has no std::span), each access tested against the
#   length first;
# - cppcoreguidelines-avoid-magic-numbers: the numbers are the format's header bytes,
#   widths and thresholds, each written where the format uses it;
# - cppcoreguidelines-pro-type-reinterpret-cast: one cast, which views the input bytes of a
#   text as char for std::string, which takes no unsigned bytes without a second pass;
# - cppcoreguidelines-avoid-non-const-global-variables: the limits are run-time variables
#   of each package namespace on purpose, for the application to set;
# - bugprone-easily-swappable-parameters: a buffer and its length, a position and a count
#   are the shapes of the interface and of its helpers;
# - bugprone-implicit-widening-of-multiplication-result: it finds the arithmetic of the
#   limit expressions, which are the user's -s and -l texts, pasted unchanged.
set -eu
vexl=$1 src=$2 out=$3
d=$src/tests/testdata
command -v clang-tidy >/dev/null 2>&1 || { echo "tidy.sh: clang-tidy is missing" >&2; exit 1; }
checks="-*,bugprone-*,performance-*,cppcoreguidelines-*"
for c in cppcoreguidelines-pro-bounds-pointer-arithmetic cppcoreguidelines-avoid-magic-numbers \
    cppcoreguidelines-pro-type-reinterpret-cast cppcoreguidelines-avoid-non-const-global-variables \
    bugprone-easily-swappable-parameters bugprone-implicit-widening-of-multiplication-result; do
  checks="$checks,-$c"
done

rm -rf "$out"
"$vexl" -b "$out/wire" cpp "$src/tests/vectors/wire.vexl"
"$vexl" -p shop/orders -b "$out/names" cpp "$d/c_names.vexl" "$d/c_other.vexl"
"$vexl" -b "$out/budget" cpp "$d/cpp_budget.vexl"
"$vexl" -b "$out/unicode" cpp "$d/c_unicode.vexl"
"$vexl" -b "$out/plain" cpp "$d/c_plain.vexl"
"$vexl" -b "$out/examples" cpp "$src/examples"

pids=""
for g in wire names budget unicode plain examples; do
  clang-tidy -quiet -checks="$checks" -warnings-as-errors='*' -header-filter='.*Vexlin\.hpp' \
    "$out/$g/Vexlin.cpp" -- -std=c++17 -I"$out/$g" >"$out/$g.log" 2>&1 &
  pids="$pids $!:$g"
done
status=0
for p in $pids; do
  if ! wait "${p%%:*}"; then
    echo "tidy.sh: clang-tidy finds in ${p#*:}:" >&2
    grep -E 'warning|error' "$out/${p#*:}.log" | head -40 >&2
    status=1
  fi
done
[ $status -eq 0 ] && echo "1 passed, 0 failed" || echo "0 passed, 1 failed"
exit $status
