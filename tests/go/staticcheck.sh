#!/bin/sh
# staticcheck.sh VEXL SOURCE_DIR OUT
# Runs staticcheck, with every check but the package comment one, over the Go code of the
# shared vectors, the Go fixtures and the examples. A package comment comes only from the
# schema's doc lines, so a schema without them gets none. staticcheck itself comes from
# the Go module proxy once per build tree.
set -eu
vexl=$1 src=$2 out=$3
checks=all,-ST1000

PATH=$PATH:/usr/local/go/bin
command -v go >/dev/null || { echo "staticcheck.sh: the Go toolchain is not installed" >&2; exit 1; }
# The newest staticcheck needs Go 1.26; an older Go (Debian 12 has 1.19) builds 2023.1.7.
minor=$(go env GOVERSION | sed -n 's/^go1\.\([0-9]*\).*/\1/p')
if [ "${minor:-0}" -ge 26 ]; then
	version=v0.8.2
else
	version=v0.4.7
fi
export GOTOOLCHAIN=local GOWORK=off GOENV=off GOCACHE="${GOCACHE:-$out/cache}"
tool=$out/tools/$version/bin/staticcheck
if [ ! -x "$tool" ]; then
	GOPATH="$out/tools/$version" GO111MODULE=on GOFLAGS=-modcacherw \
		go install "honnef.co/go/tools/cmd/staticcheck@$version"
fi

rm -rf "$out/module" "$out/examples"
"$vexl" -b "$out/module" -p vt go "$src/tests/vectors/wire.vexl" "$src"/tests/testdata/go_*.vexl "$src/tests/go/edge.vexl" \
	"$src/tests/go/wide.vexl" "$src/tests/go/locals.vexl" "$src/tests/go/grown.vexl" "$src/tests/go/budget.vexl"
printf 'module vt\n\ngo 1.19\n' >"$out/module/vt/go.mod"
(cd "$out/module/vt" && GO111MODULE=on GOPROXY=off GOFLAGS=-mod=mod "$tool" -checks "$checks" ./...)

# The examples import each other by their bare package paths, so they build in a GOPATH.
mkdir -p "$out/examples/src"
"$vexl" -b "$out/examples/src" go "$src/examples"
cd "$out/examples/src"
GO111MODULE=off GOPATH="$out/examples" "$tool" -checks "$checks" $(ls)
