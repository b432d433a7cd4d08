#!/bin/sh
# fuzz.sh VEXL SOURCE OUT [SECONDS [JOBS]]: builds a libFuzzer target (clang, ASan and
# UBSan, leak check on) for the decoder of every struct of the C test fixtures, with a
# seed corpus from the inputs of tests/vectors/*.txt, and runs each one. Without SECONDS
# each runs a fixed number of inputs from a fixed seed (the suite); with SECONDS each
# runs that long, JOBS targets at a time (default 4), keeping its corpus in OUT/corpus
# for the next campaign. Findings (crash-*, leak-*, timeout-*) are left in OUT/findings.
set -eu
vexl=$1 src=$2 out=$3 seconds=${4:-} jobs=${5:-4}
t=$src/tests/c
d=$src/tests/testdata
command -v clang >/dev/null || { echo "fuzz.sh: clang is missing" >&2; exit 1; }
command -v python3 >/dev/null || { echo "fuzz.sh: python3 is missing" >&2; exit 1; }

flags="-std=c99 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all"
# The suite starts from the seeds alone each time, so that its run is the same run.
[ -n "$seconds" ] || rm -rf "$out/corpus" "$out/findings"
mkdir -p "$out/bin" "$out/corpus" "$out/findings" "$out/logs"
rm -rf "$out/gen" "$out/seeds"
mkdir -p "$out/seeds"

# The seeds: every input of the vector files, one file each.
python3 "$src/tests/vectors/inputs.py" "$src/tests/vectors" "$out/seeds"

# gen NAME SCHEMA...: the C code of a fixture, and the names of its structs.
targets=""
gen() {
  name=$1
  shift
  "$vexl" -b "$out/gen/$name" "$@"
  for s in $(sed -n 's/^typedef struct \([A-Za-z0-9_]*\) \1;$/\1/p' "$out/gen/$name/Vexlin.h"); do
    clang $flags -DSTRUCT="$s" -I"$out/gen/$name" "$t/fuzz.c" "$out/gen/$name/Vexlin.c" -o "$out/bin/$s"
    mkdir -p "$out/corpus/$s"
    targets="$targets $s"
  done
}
gen wire c "$d/../vectors/wire.vexl"
gen names -p shop/orders c "$d/c_names.vexl" "$d/c_other.vexl"
gen plain c "$d/c_plain.vexl"
gen unicode c "$d/c_unicode.vexl"
gen nested c "$d/c_nested.vexl"

export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1
run() {
  s=$1
  if [ -z "$seconds" ]; then
    set -- -runs=20000 -seed=1
  else
    set -- -max_total_time="$seconds"
  fi
  (cd "$out/findings" && "$out/bin/$s" "$@" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
    "$out/corpus/$s" "$out/seeds") >"$out/logs/$s.log" 2>&1
}

status=0
if [ -z "$seconds" ]; then
  for s in $targets; do
    if ! run "$s"; then
      echo "fuzz.sh: $s failed:" >&2
      tail -40 "$out/logs/$s.log" >&2
      status=1
    fi
  done
else
  i=0
  for s in $targets; do
    run "$s" &
    i=$((i + 1))
    [ $((i % jobs)) -ne 0 ] || wait
  done
  wait
fi

# The figures: executions and corpus per target, and the findings.
total=0
for s in $targets; do
  runs=$(sed -n 's/^Done \([0-9]*\) runs.*/\1/p' "$out/logs/$s.log" | tail -1)
  runs=${runs:-0}
  total=$((total + runs))
  echo "fuzz: $s: $runs executions, corpus $(ls "$out/corpus/$s" | wc -l) inputs" >&2
done
findings=$(ls "$out/findings" | wc -l)
echo "fuzz: $total executions, $findings findings" >&2
if [ "$findings" -ne 0 ] || [ $status -ne 0 ]; then
  echo "0 passed, 1 failed"
  exit 1
fi
echo "1 passed, 0 failed"
