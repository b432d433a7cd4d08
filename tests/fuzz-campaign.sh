#!/usr/bin/env bash
# fuzz-campaign.sh SECONDS [AREA...]
# Runs the long fuzz campaigns, each for SECONDS: the schema compiler
# (reader and every generator, libFuzzer), the record tool's codec (decode,
# encode and decode again, libFuzzer) and each target's decoders. The
# suite runs the same fuzzers for seconds only. AREA is one of compiler,
# record, c, go, java, ecma, cpp; without one, all run in turn. Findings stay in
# build/fuzz/<area>/ and the script exits 1 if any area failed.
set -uo pipefail
secs=${1:?usage: fuzz-campaign.sh SECONDS [AREA...]}
shift
src=$(cd "$(dirname "$0")/.." && pwd)
areas=("$@")
((${#areas[@]})) || areas=(compiler record c go java ecma cpp)
work="$src/build/fuzz"
mkdir -p "$work"
failed=0
for area in "${areas[@]}"; do
  echo "== $area: $secs s"
  if [ "$area" = compiler ]; then
    build="$work/clang"
    CC=clang CXX=clang++ cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      >/dev/null || { failed=1; continue; }
    cmake --build "$build" --target reader_fuzzer >/dev/null || { failed=1; continue; }
    corpus="$work/compiler/corpus"
    mkdir -p "$corpus"
    (cd "$work/compiler" && "$build/tests/schema/reader_fuzzer" -max_total_time="$secs" \
      -print_final_stats=1 "$corpus" "$src/tests/testdata" "$src/examples" 2>&1 |
      grep -E '^stat::(number_of_executed_units|new_units_added|peak_rss_mb)|ERROR|SUMMARY') ||
      true
    ls "$work/compiler"/crash-* "$work/compiler"/leak-* "$work/compiler"/timeout-* 2>/dev/null &&
      failed=1
    continue
  fi
  if [ "$area" = record ]; then
    sh "$src/tests/vexlin/fuzz.sh" "$src" "$work/record" "$secs" || failed=1
    continue
  fi
  script="$src/tests/$area/fuzz-campaign.sh"
  if [ ! -x "$script" ]; then
    echo "no campaign for $area"
    failed=1
    continue
  fi
  "$script" "$secs" || failed=1
done
exit $failed
