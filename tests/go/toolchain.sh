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
"$vexl" -b "$out/badlimit" -s "1 >>> 2" go "$src/tests/vectors/wire.vexl" 2>"$out/badlimit.err" || status=$?
want="vexlin: format \"$out/badlimit/wire/Vexlin.go\": "
if [ "$status" != 1 ] || [ "$(wc -l <"$out/badlimit.err")" != 1 ] ||
	[ "$(head -c ${#want} "$out/badlimit.err")" != "$want" ] || [ -e "$out/badlimit/wire/Vexlin.go" ]; then
	echo "vexl -s '1 >>> 2': status $status, stderr:" >&2
	cat "$out/badlimit.err" >&2
	exit 1
fi

mod="$out/module/vt"
mkdir -p "$mod" "$interop"
"$vexl" -b "$out/module" -p vt go "$src/tests/vectors/wire.vexl" "$src"/tests/testdata/go_*.vexl
cp -R "$src/tests/go/module/." "$mod/"
cd "$mod"

unformatted=$(gofmt -l .)
if [ -n "$unformatted" ]; then
	echo "gofmt -l lists:" >&2
	echo "$unformatted" >&2
	gofmt -d . >&2 || true
	exit 1
fi
go vet ./...
VEXL_VECTORS="$src/tests/vectors" go test -count=1 ./...

go build -o "$interop/vectors-go" ./cmd/vectors
"$interop/vectors-go" -emit "$interop/emit-go.txt" "$src"/tests/vectors/*.txt
cat >"$interop/read-go" <<SCRIPT
#!/bin/sh
# read-go FILE...: checks vector files with the Go code of wire.vexl.
exec "$interop/vectors-go" "\$@"
SCRIPT
chmod +x "$interop/read-go"
