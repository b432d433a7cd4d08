#!/bin/sh
# setup.sh: installs the peers of the side-by-side benchmark at pinned
# versions. Idempotent; run it by hand (as root for the Debian packages) before
# bench/compare/run.sh. CI never runs it.
#
#   protoc, protoc-c      Debian protobuf-compiler, protobuf-c-compiler
#   C runtime             Debian libprotobuf-c-dev
#   Java runtime          Debian libprotobuf-java: /usr/share/java/protobuf.jar
#   Go plugin             Debian protoc-gen-go (/usr/bin/protoc-gen-go)
#   Go runtime            google.golang.org/protobuf, the plugin's version, put into
#                         the module cache so that a harness builds with GOPROXY=off
#   Go peers              github.com/google/flatbuffers (flatc's version) and
#                         github.com/vmihailenco/msgpack/v5, into the module cache
#                         (capnproto.org/go/capnp/v3 is left out: the module proxy
#                         refuses its dependency zenhack.net/go/util)
#   Java peers            Maven com.google.flatbuffers:flatbuffers-java (flatc's
#                         version) and org.msgpack:msgpack-core, into the local
#                         Maven repository (~/.m2) by mvn dependency:get; Cap'n
#                         Proto is left out: org.capnproto:runtime has no schema
#                         compiler (capnpc-java) in any package reachable here
#   ECMAScript            npm protobufjs and protobufjs-cli, flatbuffers (with
#                         typescript to compile flatc's output), capnp-es and msgpackr
#                         (package.json beside this file, locked by package-lock.json)
#                         into node_modules/
#   FlatBuffers           Debian flatbuffers-compiler (flatc), libflatbuffers-dev
#   Cap'n Proto           Debian capnproto (capnp, capnpc-c++), libcapnp-dev
#   MessagePack           Debian libmsgpack-dev (msgpack-c), libmsgpack-cxx-dev
#   /usr/bin/time         Debian time, for the compile benchmark's peak memory
set -eu
here=$(cd "$(dirname "$0")" && pwd)

debs="protobuf-compiler=3.21.12-3+deb12u1
protobuf-c-compiler=1.4.1-1+b1
libprotobuf-c-dev=1.4.1-1+b1
libprotobuf-dev=3.21.12-3+deb12u1
libprotobuf-java=3.21.12-3+deb12u1
protoc-gen-go=1.28.1-3+b2
golang-google-protobuf-dev=1.28.1-3
flatbuffers-compiler=2.0.8+dfsg1-2
libflatbuffers-dev=2.0.8+dfsg1-2
capnproto=0.9.2-2
libcapnp-dev=0.9.2-2
libmsgpack-dev=4.0.0-3
libmsgpack-cxx-dev=4.1.3-1
time=1.9-0.2"
go_modules="google.golang.org/protobuf@v1.28.1 github.com/google/flatbuffers@v2.0.8+incompatible
github.com/vmihailenco/msgpack/v5@v5.4.1"

missing=
for d in $debs; do
  name=${d%%=*} version=${d#*=}
  have=$(dpkg-query -W -f '${Status} ${Version}' "$name" 2>/dev/null || true)
  [ "$have" = "install ok installed $version" ] || missing="$missing $d"
done
if [ -n "$missing" ]; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --allow-downgrades $missing
fi

PATH=$PATH:/usr/local/go/bin
if command -v go >/dev/null; then
  # A throwaway module that imports the runtime pulls every go.mod of its graph
  # into the cache, so that go.sum lines and offline builds resolve.
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' EXIT
  printf 'module warm\n\ngo 1.21\n' >"$tmp/go.mod"
  for m in $go_modules; do printf 'require %s %s\n' "${m%@*}" "${m#*@}" >>"$tmp/go.mod"; done
  printf 'package warm\n\nimport (\n\t_ "google.golang.org/protobuf/proto"\n\t_ "github.com/google/flatbuffers/go"\n\t_ "github.com/vmihailenco/msgpack/v5"\n)\n' >"$tmp/warm.go"
  (cd "$tmp" && GOFLAGS=-mod=mod GOWORK=off go mod tidy)
fi

maven_jars="com.google.flatbuffers:flatbuffers-java:2.0.8 org.msgpack:msgpack-core:0.9.8"
if command -v mvn >/dev/null; then
  for a in $maven_jars; do
    mvn -q dependency:get -Dartifact="$a" -Dtransitive=false
  done
fi

if command -v npm >/dev/null; then
  (cd "$here" && npm ci --no-audit --no-fund --loglevel=error)
fi

protoc --version
protoc-c --version | head -1
protoc-gen-go --version
(cd "$here" && npm ls --depth=0)
