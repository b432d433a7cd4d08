#!/bin/sh
# toolchain.sh VEXL SOURCE_DIR OUT INTEROP_DIR
# Generates the Go code of the fixture schemas with vexl, checks it with
# gofmt and go vet, runs the Go tests over it, and leaves the vector
# reader (INTEROP_DIR/read-go) and the Go encoding of the vectors
# (INTEROP_DIR/emit-go.txt) for the cross-target matrix.
set -eu
vexl=$1 src=$2 out=$3 interop=$4

PATH=$PATH:/usr/local/go/bin
if ! command -v go >/dev/null || ! command -v gofmt >/dev/null; then
	echo "toolchain.sh: the Go toolchain (go, gofmt) is not installed" >&2
	exit 1
fi
# Everything stays in the build tree, and nothing comes from the network.
export GOTOOLCHAIN=local GOFLAGS=-mod=mod GOPROXY=off GOWORK=off GO111MODULE=on
export GOCACHE="${GOCACHE:-$out/cache}" GOPATH="$out/path" GOENV=off

mkdir -p "$out"
rm -rf "$out/module" "$out/badlimit"

# A size limit that is not Go ends the run with status 1 and one line that
# names the generated file, which is not written.
status=0
"$vexl" -b "$out/badlimit" -s "1__0" go "$src/tests/vectors/wire.vexl" 2>"$out/badlimit.err" || status=$?
want="vexlin: format \"$out/badlimit/wire/Vexlin.go\": "
if [ "$status" != 1 ] || [ "$(wc -l <"$out/badlimit.err")" != 1 ] ||
	[ "$(head -c ${#want} "$out/badlimit.err")" != "$want" ] || [ -e "$out/badlimit/wire/Vexlin.go" ]; then
	echo "vexl -s '1__0': status $status, stderr:" >&2
	cat "$out/badlimit.err" >&2
	exit 1
fi

# The output is written in gofmt's layout, not formatted after the fact:
# a large schema of every field type, with docs, shows it too.
rm -rf "$out/large"
mkdir -p "$out/large"
awk 'BEGIN {
	split("bool uint8 uint16 uint32 uint64 int32 int64 float32 float64 timestamp text binary []float32 []float64 []text []binary", t, " ")
	print "// Package large has many structs.\npackage large\n"
	for (i = 0; i < 400; i++) {
		if (i % 3 == 0) printf "// S%d is struct number %d.\n", i, i
		printf "type s%d struct {\n", i
		for (j = 0; j < 20 + i % 5; j++) {
			if (j % 6 == i % 6) printf "\t// Field %d has a doc line.\n", j
			printf "\t%s%d %s\n", (j % 9 == 4 ? "ü" : "f"), j, t[(i + j) % 16 + 1]
		}
		if (i > 0) printf "\tprev s%d\n\tprevs []s%d\n", i - 1, i - 1
		print "}\n"
	}
}' >"$out/large/large.vexl"
"$vexl" -b "$out/large" go "$out/large/large.vexl"
unformatted=$(gofmt -l "$out/large")
if [ -n "$unformatted" ]; then
	echo "gofmt -l lists:" >&2
	gofmt -d "$out/large" | head -50 >&2
	exit 1
fi

# Go's tools take every generated file for generated code.
(cd "$src/tests/go/isgenerated" && GOFLAGS= go build -o "$out/isgenerated" .)
"$out/isgenerated" "$out/large/large/Vexlin.go"

mod="$out/module/vt"
mkdir -p "$mod" "$interop"
"$vexl" -b "$out/module" -p vt go "$src/tests/vectors/wire.vexl" "$src"/tests/testdata/go_*.vexl "$src/tests/go/edge.vexl" "$src/tests/go/wide.vexl" \
	"$src/tests/go/locals.vexl" "$src/tests/go/grown.vexl" "$src/tests/go/budget.vexl"
cp -R "$src/tests/go/module/." "$mod/"
cd "$mod"

find . -name Vexlin.go | sort | xargs "$out/isgenerated"
unformatted=$(gofmt -l .)
if [ -n "$unformatted" ]; then
	echo "gofmt -l lists:" >&2
	echo "$unformatted" >&2
	gofmt -d . >&2 || true
	exit 1
fi
go vet ./...
VEXL_VECTORS="$src/tests/vectors" go test -count=1 ./...
# The default limits and every expression of the generated code hold on a
# platform whose int has 32 bits: the code builds for 386, and where the
# host runs 386 programs (amd64), the Go tests and vectors pass there too.
GOARCH=386 go vet ./...
if [ "$(go env GOHOSTARCH)" = amd64 ]; then
	GOARCH=386 VEXL_VECTORS="$src/tests/vectors" go test -count=1 ./...
fi
# A few seconds of fuzzing beyond the seed corpus, which go test ran above;
# fuzz-campaign.sh runs it for longer.
VEXL_VECTORS="$src/tests/vectors" go test -run '^$' -fuzz '^FuzzRoundTrip$' -fuzztime 3s ./vectors >"$out/fuzz.log" 2>&1 ||
	{ cat "$out/fuzz.log" >&2; exit 1; }

go build -o "$interop/vectors-go" ./cmd/vectors
"$interop/vectors-go" -emit "$interop/emit-go.txt" "$src"/tests/vectors/*.txt
cat >"$interop/read-go" <<SCRIPT
#!/bin/sh
# read-go FILE...: checks vector files with the Go code of wire.vexl.
exec "$interop/vectors-go" "\$@"
SCRIPT
chmod +x "$interop/read-go"
