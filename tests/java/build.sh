#!/bin/sh
# build.sh VEXL SOURCE_DIR OUT: writes the Java code of the shared vectors, the
# Java fixtures and the examples with vexl, and compiles all of it with the
# test program in one javac run into OUT/classes.
set -eu
vexl=$1 src=$2 out=$3
for tool in javac java; do
	command -v "$tool" >/dev/null || { echo "build.sh: $tool not found; a JDK 17 is needed" >&2; exit 1; }
done
rm -rf "$out/gen" "$out/classes"
mkdir -p "$out/gen" "$out/classes"
"$vexl" -b "$out/gen" java "$src/tests/vectors/wire.vexl"
"$vexl" -b "$out/gen" java "$src/tests/testdata/java_names.vexl"
"$vexl" -b "$out/gen" java "$src/tests/testdata/java_locals.vexl"
"$vexl" -b "$out/gen" java "$src/tests/testdata/java_wide.vexl"
"$vexl" -b "$out/gen" java "$src/tests/testdata/java_tree.vexl"
"$vexl" -b "$out/gen" java "$src/tests/testdata/java_amplify.vexl"
"$vexl" -b "$out/gen" java "$src/tests/testdata/java_html.vexl"
"$vexl" -b "$out/gen" -p org/new -x java/lang/Object java "$src/tests/testdata/java_super.vexl"
"$vexl" -b "$out/gen" java "$src/examples"
# Names at the limits of a class file: the longest text list field name
# (its messages reach 65534 chars) and the longest bool field name (withF
# reaches 65535 bytes) that javac takes, also with -g.
a=$(head -c 65484 /dev/zero | tr '\0' a) b=$(head -c 65531 /dev/zero | tr '\0' b)
printf 'package edge\n\ntype x struct {\n\t%s []text\n\t%s bool\n}\n' "$a" "$b" >"$out/edge.vexl"
"$vexl" -b "$out/gen" java "$out/edge.vexl"
find "$out/gen" -name '*.java' | sort > "$out/sources"
# Every doc comment is checked; a field without doc lines in its schema has none.
javac --release 11 -g -Xlint:all -Xdoclint:all,-missing -Werror -encoding UTF-8 -d "$out/classes" @"$out/sources" \
	"$src/tests/java/VexlinTest.java" "$src/tests/java/JavaFixtures.java" \
	"$src/tests/java/HostileTest.java" "$src/tests/java/Fuzz.java"
