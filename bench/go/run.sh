#!/bin/sh
# run.sh VEXL SOURCE_DIR OUT: ns/op and allocs/op of the generated Go code
# for the representative record, beside encoding/json and encoding/gob.
set -eu
vexl=$1 src=$2 out=$3
PATH=$PATH:/usr/local/go/bin
export GOTOOLCHAIN=local GOFLAGS=-mod=mod GOPROXY=off GOWORK=off GOENV=off
export GOCACHE="${GOCACHE:-$out/cache}" GOPATH="$out/path"
rm -rf "$out/module"
"$vexl" -b "$out/module" go "$src/bench/go/record.vexl"
cd "$out/module/bench"
printf 'module bench\n\ngo 1.19\n' >go.mod
cp "$src/bench/go/bench_test.go" .
go test -run '^$' -bench . -benchtime "${BENCHTIME:-1s}"
