#!/bin/sh
# fuzz-campaign.sh SECONDS [VEXL [JOBS]]: a long campaign of the ECMAScript mutation loop
# and of its text and float-list conversions against their rules (fuzz.js): JOBS processes (default 4), each with its own seed, for SECONDS each, over the
# module that VEXL (default build/dev/vexl) writes for tests/vectors/wire.vexl. Findings go
# to build/fuzz-js/findings-SEED.txt as vector lines with the outcome '?'; the script prints
# the executions, the corpus and the findings of every process and exits 1 on a finding.
set -u
seconds=${1:?usage: fuzz-campaign.sh SECONDS [VEXL [JOBS]]}
root=$(cd "$(dirname "$0")/../.." && pwd)
vexl=${2:-$root/build/dev/vexl}
jobs=${3:-4}
work=$root/build/fuzz-js
rm -rf "$work"
mkdir -p "$work"
"$vexl" -b "$work/gen" js "$root/tests/vectors/wire.vexl" || exit 1
base=$(date +%s)
k=0
while [ $k -lt "$jobs" ]; do
  node --expose-gc "$root/tests/ecma/fuzz.js" "$work/gen/Vexlin.js" "$root/tests/vectors" \
    -seconds "$seconds" -seed $((base + k)) -findings "$work" >"$work/out-$k.txt" 2>&1 &
  k=$((k + 1))
done
failed=0
wait || failed=1
cat "$work"/out-*.txt
awk '/^js fuzz:/ { e += $5; c += $8; f += $11; t += $13 } END { print "js fuzz campaign: " e " executions, corpus " c ", " f " findings, " t " conversions" }' "$work"/out-*.txt
! grep -q '^finding:' "$work"/out-*.txt
