#!/bin/sh
# fuzz.sh VEXL SOURCE OUT [SECONDS [JOBS]]: builds a libFuzzer target (clang++, ASan and
# UBSan, leak check on) for the decoders of each C++ test fixture, whose first input byte
# picks the struct, with a seed corpus from the inputs of tests/vectors/*.txt, and runs
# each one. Without SECONDS each runs a fixed number of inputs from
# a fixed seed (the suite); with SECONDS each runs that long, JOBS targets at a time
# (default 4), keeping its corpus in OUT/corpus for the next campaign. Findings (crash-*,
# leak-*, timeout-*) are left in OUT/findings.
set -eu
vexl=$1 src=$2 out=$3 seconds=${4:-} jobs=${5:-4}
t=$src/tests/cpp
d=$src/tests/testdata
command -v clang++ >/dev/null || { echo "fuzz.sh: clang++ is missing" >&2; exit 1; }
command -v python3 >/dev/null || { echo "fuzz.sh: python3 is missing" >&2; exit 1; }

flags="-std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all"
[ -n "$seconds" ] || rm -rf "$out/corpus" "$out/findings"
mkdir -p "$out/bin" "$out/corpus" "$out/findings" "$out/logs"
rm -rf "$out/gen" "$out/seeds"
mkdir -p "$out/seeds"

"$vexl" -b "$out/gen/wire" cpp "$src/tests/vectors/wire.vexl"
"$vexl" -p shop/orders -b "$out/gen/names" cpp "$d/c_names.vexl" "$d/c_other.vexl"
"$vexl" -b "$out/gen/nested" cpp "$d/c_nested.vexl"
"$vexl" -b "$out/gen/budget" cpp "$d/cpp_budget.vexl"

# The structs of each output, in the order of their definitions, qualified, and
# their members.
for g in wire names nested budget; do
  awk '/^namespace [^ ]+ \{$/ { ns = $2 } /^struct [^ ]+ \{$/ && ns != "vexlin" { print "VEXLIN_STRUCT(::" ns "::" $2 ")" }' \
    "$out/gen/$g/Vexlin.hpp" >"$out/gen/$g/structs.inc"
  sh "$t/fields.sh" "$out/gen/$g/Vexlin.hpp" >"$out/gen/$g/fields.inc"
done

# The seeds: every input of the vector files, behind each byte that picks a struct.
python3 "$src/tests/vectors/inputs.py" "$src/tests/vectors" "$out/seeds" 8

targets="wire names nested budget"
for g in $targets; do
  clang++ $flags -I"$out/gen/$g" "$t/fuzz.cc" "$out/gen/$g/Vexlin.cpp" -o "$out/bin/$g" &
done
wait
for g in $targets; do
  [ -x "$out/bin/$g" ] || { echo "fuzz.sh: $g did not build" >&2; exit 1; }
  mkdir -p "$out/corpus/$g"
done

export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1
run() {
  g=$1
  if [ -z "$seconds" ]; then
    set -- -runs=30000 -seed=1
  else
    set -- -max_total_time="$seconds"
  fi
  (cd "$out/findings" && "$out/bin/$g" "$@" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
    "$out/corpus/$g" "$out/seeds") >"$out/logs/$g.log" 2>&1
}

status=0
i=0
for g in $targets; do
  run "$g" &
  i=$((i + 1))
  [ $((i % jobs)) -ne 0 ] || wait
done
wait
for g in $targets; do
  if ! grep -q '^Done ' "$out/logs/$g.log"; then
    echo "fuzz.sh: $g failed:" >&2
    tail -40 "$out/logs/$g.log" >&2
    status=1
  fi
done

total=0
for g in $targets; do
  runs=$(sed -n 's/^Done \([0-9]*\) runs.*/\1/p' "$out/logs/$g.log" | tail -1)
  runs=${runs:-0}
  total=$((total + runs))
  echo "fuzz: $g: $runs executions, corpus $(ls "$out/corpus/$g" | wc -l) inputs" >&2
done
findings=$(ls "$out/findings" | wc -l)
echo "fuzz: $total executions, $findings findings" >&2
if [ "$findings" -ne 0 ] || [ $status -ne 0 ]; then
  echo "0 passed, 1 failed"
  exit 1
fi
echo "1 passed, 0 failed"
