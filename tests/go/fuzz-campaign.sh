#!/bin/sh
# fuzz-campaign.sh SECONDS [VEXL]
# Fuzzes the Go decoders and encoders of wire.vexl for SECONDS with the
# round-trip property of FuzzRoundTrip (tests/go/module/vectors), seeded
# from tests/vectors. VEXL defaults to build/dev/vexl. It prints the
# executions, the corpus size and any failing input, which go test keeps
# under the work folder it names.
set -eu
seconds=${1:?usage: fuzz-campaign.sh SECONDS [VEXL]}
src=$(cd "$(dirname "$0")/../.." && pwd)
vexl=${2:-$src/build/dev/vexl}
PATH=$PATH:/usr/local/go/bin
work=$(mktemp -d "${TMPDIR:-/tmp}/vexl-go-fuzz-XXXXXX")
export GOTOOLCHAIN=local GOFLAGS=-mod=mod GOPROXY=off GOWORK=off GO111MODULE=on GOENV=off
export GOCACHE="$work/cache" GOPATH="$work/path" VEXL_VECTORS="$src/tests/vectors"
"$vexl" -b "$work/module" -p vt go "$src/tests/vectors/wire.vexl" "$src"/tests/testdata/go_*.vexl
cp -R "$src/tests/go/module/." "$work/module/vt/"
cd "$work/module/vt"
status=0
go test -run '^$' -fuzz '^FuzzRoundTrip$' -fuzztime "${seconds}s" ./vectors >"$work/fuzz.log" 2>&1 || status=$?
grep '^fuzz: elapsed' "$work/fuzz.log" | tail -1
echo "corpus: $(ls "$GOCACHE/fuzz/vt/vectors/FuzzRoundTrip" 2>/dev/null | wc -l) generated inputs, work folder $work"
if [ "$status" != 0 ]; then
	cat "$work/fuzz.log"
	ls vectors/testdata/fuzz/FuzzRoundTrip 2>/dev/null
	exit 1
fi
echo "no failure"
