#!/bin/sh
# cli.sh VEXL OUT
# Refusals of the Go target on the command line: each exits 1 with one
# line on standard error and leaves no file behind, also when an earlier
# package of the run would have been fine.
set -eu
vexl=$1 out=$2
rm -rf "$out"
mkdir -p "$out"
cd "$out"
printf 'package a\n\ntype s struct {\n\tv uint32\n}\n' >a.vexl
printf 'package b\n\ntype s struct {\n\tv []text\n}\n' >b.vexl
printf 'package größe\n\ntype s struct {\n\tv uint32\n}\n' >g.vexl

fail=0
# refuses WANT ARGS...: vexl ARGS exits 1, prints one line that matches the
# shell pattern WANT, and writes nothing.
refuses() {
	want=$1
	shift
	rm -rf gen
	status=0
	"$vexl" -b gen "$@" 2>err || status=$?
	got=$(cat err)
	case $got in $want) match=1 ;; *) match=0 ;; esac
	if [ "$status" != 1 ] || [ $match != 1 ] || [ "$(wc -l <err)" != 1 ] || [ -e gen ]; then
		echo "vexl $*: status $status, want 1; stderr:" >&2
		cat err >&2
		echo "want: $want" >&2
		[ -e gen ] && find gen >&2
		fail=1
	fi
	return 0
}

refuses 'vexlin: the list limit "1 // x" is not one Go expression' -l '1 // x' go a.vexl b.vexl
refuses 'vexlin: the size limit "1 // x" is not one Go expression' -s '1 // x' go a.vexl b.vexl
refuses 'vexlin: the size limit "1; x()" is not one Go expression' -s '1; x()' go a.vexl b.vexl
refuses 'vexlin: the list limit "1 >>> 2" is not one Go expression' -l '1 >>> 2' go a.vexl b.vexl
refuses "vexlin: format \"gen/b/Vexlin.go\": gen/b/Vexlin.go:*: '_' must separate successive digits" \
	-l '1__0' go a.vexl b.vexl
refuses 'vexlin: package größe: "größe" is not a Go import path: invalid char '"'ö'" go a.vexl g.vexl
refuses 'vexlin: package x y/a: "x y/a" is not a Go import path: invalid char '"' '" -p 'x y' go a.vexl

# The same schemas with sound options are written.
"$vexl" -b gen -p example.com/v1 go a.vexl b.vexl
test -f gen/example.com/v1/a/Vexlin.go && test -f gen/example.com/v1/b/Vexlin.go || fail=1
exit $fail
