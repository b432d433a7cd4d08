#!/bin/sh
# run.sh VEXL OUT: the Java side-by-side lines, vexl's generated Java against
# protobuf-java (Debian's libprotobuf-java, /usr/share/java/protobuf.jar, or
# PROTOBUF_JAR) on the records of bench/compare, in one JVM. ROUNDS (default
# 31) sets the measured rounds.
set -eu
vexl=$1 out=$2
here=$(cd "$(dirname "$0")" && pwd)
jar=${PROTOBUF_JAR:-/usr/share/java/protobuf.jar}
rm -rf "$out/gen" "$out/classes"
mkdir -p "$out/gen" "$out/classes"
"$vexl" -b "$out/gen" java "$here/../record.vexl"
protoc -I"$here/.." --java_out="$out/gen" "$here/../record.proto"
# protoc's output keeps its own warnings; the vexl side and the harness are
# held to -Xlint:all -Werror.
javac --release 11 -nowarn -cp "$jar" -d "$out/classes" "$out/gen/compare/pb/RecordProto.java"
javac --release 11 -Xlint:all -Werror -encoding UTF-8 -cp "$jar:$out/classes" -d "$out/classes" \
	"$out"/gen/compare/*.java "$here/Compare.java"
java -cp "$jar:$out/classes" Compare java "${ROUNDS:-31}"
# TEXTFREE=1 adds the lines of the records with every text empty (label
# java-textfree): what the rest of the mixed record costs on either side.
if [ -n "${TEXTFREE:-}" ]; then
	java -cp "$jar:$out/classes" Compare java-textfree "${ROUNDS:-31}" textfree
fi
