#!/bin/sh
# errorprone.sh SOURCE_DIR SOURCES OUT: compiles the generated classes listed
# in the file SOURCES with Error Prone's default checks, every finding an
# error. Error Prone is the version that tests/java/errorprone/pom.xml pins.
# The checks turned off are the forms that docs/java.md lists under "Linter
# notes", each with its reason.
set -eu
src=$1 sources=$2 out=$3
command -v mvn >/dev/null || { echo "errorprone.sh: mvn not found; Maven is needed to fetch Error Prone" >&2; exit 1; }
rm -rf "$out"
mkdir -p "$out/classes"
cp "$src/tests/java/errorprone/pom.xml" "$out/pom.xml"
if ! mvn -q -B -f "$out/pom.xml" dependency:build-classpath -Dmdep.outputFile="$out/classpath" >"$out/mvn.log" 2>&1; then
	cat "$out/mvn.log" >&2
	exit 1
fi
# The names at the limits of a class file (edge) are left to javac: Error
# Prone takes minutes over names of 65,000 chars.
grep -v '/gen/edge/' "$sources" >"$out/sources"
# Error Prone reaches into javac's internals.
opens=
for p in api file main model parser processing tree util; do
	opens="$opens -J--add-exports=jdk.compiler/com.sun.tools.javac.$p=ALL-UNNAMED"
done
for p in code comp; do
	opens="$opens -J--add-opens=jdk.compiler/com.sun.tools.javac.$p=ALL-UNNAMED"
done
# UnicodeInCode, JavaLangClash: the names are the schema's own.
# NonOverridingEquals: equals(T) is part of every class's API.
# ReferenceEquality: equals(T) starts with o == this on purpose, so that a
# record that refers to itself equals itself.
off="-Xep:UnicodeInCode:OFF -Xep:JavaLangClash:OFF -Xep:NonOverridingEquals:OFF -Xep:ReferenceEquality:OFF"
# shellcheck disable=SC2086
javac $opens --release 11 -encoding UTF-8 -XDcompilePolicy=simple --should-stop=ifError=FLOW \
	-processorpath "$(cat "$out/classpath")" "-Xplugin:ErrorProne $off" -Werror \
	-Xmaxerrs 100000 -Xmaxwarns 100000 -d "$out/classes" @"$out/sources"
