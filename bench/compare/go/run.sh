#!/bin/sh
# run.sh VEXL OUT: the Go side-by-side lines, vexl's generated Go against
# google.golang.org/protobuf, FlatBuffers (flatc --go) and vmihailenco/msgpack
# (pinned in go.mod beside this file, from the module cache that ../setup.sh
# fills) on the records of bench/compare. ROUNDS (default 31) sets the
# measured rounds.
set -eu
vexl=$1 out=$2
here=$(cd "$(dirname "$0")" && pwd)
PATH=$PATH:/usr/local/go/bin
export GOTOOLCHAIN=local GOFLAGS=-mod=mod GOPROXY=off GOWORK=off GOENV=off
export GOCACHE="${GOCACHE:-$out/cache}"
rm -rf "$out/mod"
mkdir -p "$out/mod/pb"
cp "$here/go.mod" "$here/go.sum" "$here/compare.go" "$here/peers.go" "$out/mod/"
"$vexl" -b "$out/mod" go "$here/../record.vexl"
protoc -I"$here/.." --go_out="$out/mod/pb" --go_opt=paths=source_relative "$here/../record.proto"
flatc --go -o "$out/mod" "$here/../record.fbs"
cd "$out/mod"
go build -o "$out/compare" .
"$out/compare" go "${ROUNDS:-31}"
