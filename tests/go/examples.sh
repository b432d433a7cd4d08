#!/bin/sh
# examples.sh VEXL SOURCE_DIR OUT
# Regenerates the Go output of examples/ and compares it with the
# checked-in examples/gen/go. With VEXL_UPDATE=1 it rewrites them instead.
set -eu
vexl=$1 src=$2 out=$3
rm -rf "$out" "$out.gopath" "$out.isgenerated"
mkdir -p "$out"
"$vexl" -b "$out" go "$src/examples"
if [ "${VEXL_UPDATE:-}" = 1 ]; then
	rm -rf "$src/examples/gen/go"
	mkdir -p "$src/examples/gen"
	cp -R "$out" "$src/examples/gen/go"
	exit 0
fi
diff -r "$src/examples/gen/go" "$out"

# Go's tools take every generated file for generated code.
PATH=$PATH:/usr/local/go/bin
(cd "$src/tests/go/isgenerated" && GOTOOLCHAIN=local GOFLAGS= GOENV=off go build -o "$out.isgenerated" .)
find "$out" -name Vexlin.go | sort | xargs "$out.isgenerated"

# The examples import each other by their bare package paths, so they
# build in a GOPATH tree.
mkdir -p "$out.gopath/src"
cp -R "$out/." "$out.gopath/src/"
cd "$out.gopath/src"
test -z "$(gofmt -l .)"
GOTOOLCHAIN=local GO111MODULE=off GOPATH="$out.gopath" GOCACHE="${GOCACHE:-$out.gopath/cache}" GOENV=off \
	go vet $(ls)
