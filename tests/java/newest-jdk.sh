#!/bin/sh
# newest-jdk.sh SOURCE_DIR SOURCES OUT: compiles the generated classes listed
# in SOURCES and the test programs with the newest JDK installed beside the
# default one, under the same strict flags as build.sh, and runs the shared
# vectors with it. Newer JDKs add lint checks (this-escape in 21). Exits 77,
# a skip, where no JDK newer than the default is installed.
set -eu
src=$1 sources=$2 out=$3
version() { "$1/bin/javac" -version 2>&1 | sed -n 's/^javac \([0-9]*\).*/\1/p'; }
default=$(javac -version 2>&1 | sed -n 's/^javac \([0-9]*\).*/\1/p')
best= bestv=$default
for jdk in /usr/lib/jvm/*; do
	[ -x "$jdk/bin/javac" ] && [ ! -L "$jdk" ] || continue
	v=$(version "$jdk")
	if [ -n "$v" ] && [ "$v" -gt "$bestv" ]; then best=$jdk bestv=$v; fi
done
if [ -z "$best" ]; then
	echo "newest-jdk.sh: no JDK newer than $default is installed; skipped"
	exit 77
fi
echo "newest-jdk.sh: $best (JDK $bestv)"
rm -rf "$out"
mkdir -p "$out"
"$best/bin/javac" --release 11 -g -Xlint:all -Xdoclint:all,-missing -Werror -encoding UTF-8 -d "$out" @"$sources" \
	"$src/tests/java/VexlinTest.java" "$src/tests/java/JavaFixtures.java" \
	"$src/tests/java/HostileTest.java" "$src/tests/java/Fuzz.java"
exec "$best/bin/java" -ea -cp "$out" VexlinTest -checks "$src"/tests/vectors/*.txt
