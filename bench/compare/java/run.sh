#!/bin/sh
# run.sh VEXL OUT: the Java side-by-side lines, vexl's generated Java against
# protobuf-java (Debian's libprotobuf-java, /usr/share/java/protobuf.jar, or
# PROTOBUF_JAR), FlatBuffers (flatc --java; flatbuffers-java from the local
# Maven repository, or FLATBUFFERS_JAR) and msgpack-core (MSGPACK_JAR) on the
# records of bench/compare, in one JVM. ../setup.sh fetches both jars. ROUNDS
# (default 31) sets the measured rounds.
set -eu
vexl=$1 out=$2
here=$(cd "$(dirname "$0")" && pwd)
m2=${HOME:-/root}/.m2/repository
jar=${PROTOBUF_JAR:-/usr/share/java/protobuf.jar}
fbjar=${FLATBUFFERS_JAR:-$m2/com/google/flatbuffers/flatbuffers-java/2.0.8/flatbuffers-java-2.0.8.jar}
mpjar=${MSGPACK_JAR:-$m2/org/msgpack/msgpack-core/0.9.8/msgpack-core-0.9.8.jar}
for j in "$jar" "$fbjar" "$mpjar"; do
	[ -f "$j" ] || { echo "run.sh: no $j (run bench/compare/setup.sh)" >&2; exit 1; }
done
cp="$jar:$fbjar:$mpjar"
rm -rf "$out/gen" "$out/classes"
mkdir -p "$out/gen" "$out/classes"
"$vexl" -b "$out/gen" java "$here/../record.vexl"
protoc -I"$here/.." --java_out="$out/gen" "$here/../record.proto"
flatc --java -o "$out/gen" "$here/../record.fbs"
# protoc's and flatc's output keep their own warnings; the vexl side and the
# harness are held to -Xlint:all -Werror.
javac --release 11 -nowarn -cp "$cp" -d "$out/classes" "$out/gen/compare/pb/RecordProto.java" \
	"$out"/gen/compare/fb/*.java
javac --release 11 -Xlint:all -Werror -encoding UTF-8 -cp "$cp:$out/classes" -d "$out/classes" \
	"$out"/gen/compare/*.java "$here/Compare.java" "$here/Peers.java"
java -cp "$cp:$out/classes" Compare java "${ROUNDS:-31}"
# TEXTFREE=1 adds the lines of the records with every text empty (label
# java-textfree): what the rest of the mixed record costs on either side.
if [ -n "${TEXTFREE:-}" ]; then
	java -cp "$cp:$out/classes" Compare java-textfree "${ROUNDS:-31}" textfree
fi
