#!/bin/sh
# ab.sh OLD NEW: old against new generated Java on the mixed record of
# bench/compare, in one JVM. OLD and NEW are vexl binaries; each writes
# bench/compare/record.vexl, its classes go into package a (old) or b (new),
# and AB.java checks that both write the same bytes, then times them in
# interleaved rounds (ROUNDS, default 41), with texts and with every text
# empty, and prints the medians and the quartiles of old ns / new ns.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
w=$(mktemp -d)
trap 'rm -rf "$w"' EXIT
for p in a b; do
	vexl=$1
	[ $p = b ] && vexl=$2
	mkdir -p "$w/gen/$p" "$w/src/$p"
	"$vexl" -b "$w/gen/$p" java "$here/../../compare/record.vexl"
	for f in "$w/gen/$p"/compare/*.java; do
		case $f in */package-info.java) continue ;; esac
		sed "s/^package compare;/package $p;/" "$f" > "$w/src/$p/$(basename "$f")"
	done
	sed "s/^package P;/package $p;/" "$here/Make.java.in" > "$w/src/$p/Make.java"
done
mkdir -p "$w/classes"
javac --release 11 -nowarn -d "$w/classes" "$w"/src/a/*.java "$w"/src/b/*.java "$here/AB.java"
java -cp "$w/classes" AB texts "${ROUNDS:-41}"
java -cp "$w/classes" AB textfree "${ROUNDS:-41}"
