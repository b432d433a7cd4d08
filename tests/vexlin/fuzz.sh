#!/bin/sh
# fuzz.sh SOURCE OUT [SECONDS]: builds the libFuzzer target of the record
# codec (clang, ASan and UBSan) from the sources of src/, with seeds from
# the inputs of tests/vectors/*.txt (each behind every selector of the
# struct and the limits), and runs it over tests/vectors/wire.vexl. Without
# SECONDS it runs a fixed number of inputs from a fixed seed (the suite);
# with SECONDS that long, keeping its corpus in OUT/corpus. Findings stay in
# OUT/findings.
set -eu
src=$1 out=$2 seconds=${3:-}
command -v clang++ >/dev/null || { echo "fuzz.sh: clang++ is missing" >&2; exit 1; }
[ -n "$seconds" ] || rm -rf "$out/corpus" "$out/findings"
mkdir -p "$out/obj" "$out/corpus" "$out/findings" "$out/seeds"
schema=$src/tests/vectors/wire.vexl

# The objects, rebuilt only when their source is newer.
flags="-std=c++20 -g -O1 -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -I$src/src"
objs=""
for f in "$src"/src/record/*.cc "$src"/src/cli/*.cc "$src"/src/schema/*.cc "$src"/src/syntax/*.cc \
         "$src"/src/vexlin/*.cc "$src"/tests/vexlin/codec_fuzzer.cc; do
  o=$out/obj/$(echo "$f" | sed "s|^$src/||; s|/|_|g").o
  extra=""
  case $f in */version.cc) extra=-DVEXL_VERSION=\"fuzz\" ;; esac
  if [ ! -f "$o" ] || [ "$f" -nt "$o" ]; then
    clang++ $flags $extra -c "$f" -o "$o" &
  fi
  objs="$objs $o"
done
wait
clang++ -fsanitize=fuzzer,address,undefined $objs -licuuc -lsimdjson -o "$out/codec_fuzzer"

# The seeds: the vector inputs behind each selector byte (2 per struct).
python3 "$src/tests/vectors/inputs.py" "$src/tests/vectors" "$out/seeds" 14

export VEXLIN_FUZZ_SCHEMA="$schema" ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1
if [ -z "$seconds" ]; then
  set -- -runs=200000 -seed=1
else
  set -- -max_total_time="$seconds"
fi
status=0
(cd "$out/findings" && "$out/codec_fuzzer" "$@" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 "$out/corpus" "$out/seeds") >"$out/log" 2>&1 || status=1
runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$out/log" | tail -1)
findings=$(ls "$out/findings" | wc -l)
echo "fuzz: record codec: ${runs:-0} executions, corpus $(ls "$out/corpus" | wc -l) inputs, $findings findings" >&2
if [ $status -ne 0 ] || [ "$findings" -ne 0 ]; then
  tail -40 "$out/log" >&2
  exit 1
fi
