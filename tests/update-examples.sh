#!/bin/sh
# update-examples.sh [VEXL]: rewrites the checked-in output of examples/ for
# every target, after a change to the output was made on purpose. The suite
# compares the same output with these files and fails on any difference.
set -eu
src=$(cd "$(dirname "$0")/.." && pwd)
vexl=${1:-$src/build/dev/vexl}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for lang in c go java js cpp; do
	"$vexl" -b "$tmp/$lang" "$lang" "$src/examples"
done
for lang in c go java js cpp; do
	rm -rf "$src/examples/gen/$lang"
	mkdir -p "$src/examples/gen"
	cp -R "$tmp/$lang" "$src/examples/gen/$lang"
done
