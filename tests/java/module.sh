#!/bin/sh
# module.sh VEXL SOURCE_DIR OUT: the generated classes inside a named module.
# Their @javax.annotation.processing.Generated comes from the module
# java.compiler, which a named module must read; since the annotation is
# kept in the source only, "requires static" is enough. Without that line
# javac refuses the classes; with it (the module-info.java of docs/java.md)
# they compile with warnings as errors and run from the module path. Under
# -Xlint:all an exported package also draws the [exports] warning for the
# annotation, which "requires static transitive" answers.
set -eu
vexl=$1 src=$2 out=$3
rm -rf "$out"
mkdir -p "$out/src/app"
"$vexl" -b "$out/src" java "$src/examples"
cp "$src/tests/java/module/Main.java" "$out/src/app/Main.java"
# build REQUIRES JAVAC-OPTION...: compiles the module with that requires line.
build() {
	printf 'module demo {\n%s\texports school;\n\texports shop;\n}\n' "$1" >"$out/src/module-info.java"
	shift
	find "$out/src" -name '*.java' | sort >"$out/sources"
	rm -rf "$out/classes"
	javac --release 11 -Werror -encoding UTF-8 "$@" -d "$out/classes" @"$out/sources"
}
if build "" 2>"$out/without.txt"; then
	echo "FAIL the classes compiled in a module that does not read java.compiler" >&2
	exit 1
fi
grep -q 'package javax.annotation.processing is not visible' "$out/without.txt" || {
	echo "FAIL javac refused the module for another reason:" >&2
	cat "$out/without.txt" >&2
	exit 1
}
build "	requires static java.compiler;
"
java --module-path "$out/classes" -m demo/app.Main
build "	requires static transitive java.compiler;
" -Xlint:all
java --module-path "$out/classes" -m demo/app.Main
