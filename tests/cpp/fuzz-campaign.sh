#!/bin/sh
# fuzz-campaign.sh SECONDS [JOBS [OUT]]: a long fuzzing campaign of the C++ decoders: every
# fixture's libFuzzer target runs SECONDS, JOBS at a time (default 4), with the corpus
# kept in OUT (default build/fuzz-cpp) from one campaign to the next. VEXL names the vexl
# binary (default build/dev/vexl). Prints executions, corpus sizes and findings.
set -eu
[ $# -ge 1 ] || { echo "usage: fuzz-campaign.sh SECONDS [JOBS [OUT]]" >&2; exit 2; }
src=$(cd "$(dirname "$0")/../.." && pwd)
exec sh "$src/tests/cpp/fuzz.sh" "${VEXL:-$src/build/dev/vexl}" "$src" "${3:-$src/build/fuzz-cpp}" "$1" "${2:-4}"
