#!/bin/sh
# fuzz-campaign.sh SECONDS [SEED]: builds the Java code of the vectors and
# fixtures with the vexl in build/dev (or $VEXL) and runs the mutation
# loop for SECONDS, with SEED or one taken from the clock. It prints the
# executions, the seeds and every finding as a vector line.
set -eu
seconds=${1:?usage: fuzz-campaign.sh SECONDS [SEED]}
seed=${2:-$(date +%s)}
src=$(cd "$(dirname "$0")/../.." && pwd)
vexl=${VEXL:-$src/build/dev/vexl}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
sh "$src/tests/java/build.sh" "$vexl" "$src" "$out"
exec java -Xmx64m -cp "$out/classes" Fuzz -seconds "$seconds" -seed "$seed" "$src"/tests/vectors/*.txt
